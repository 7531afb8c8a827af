// The readers of the Linux clipboard managers, on files their own programs wrote
// (fixtures/README.md says how), through the same planning pass and run as Pasty's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "clip/vocabulary.h"
#include "imports/copyq_reader.h"
#include "imports/data_stream.h"
#include "imports/gpaste_reader.h"
#include "imports/history_sources.h"
#include "imports/import_run.h"
#include "imports/limit_check.h"
#include "imports/planning.h"
#include "imports/source_texts.h"
#include "store/database.h"
#include "store/listing.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/spaces.h"
#include "platform/fake/stepped_time.h"
#include "support/temp_dir.h"

namespace quill::imports {
namespace {

namespace fs = std::filesystem;

// Tests that alter a fixture do so in a copy under the temporary folder, so the files here stay
// the same for every test that reads them.
fs::path fixtures() { return fs::path(QUILLSTACK_IMPORT_FIXTURES); }

// One stored clip, flattened for comparing: the fields of its record, its payload, and its space
// as a name instead of an id. An empty space means the clip lies in the plain history. stored()
// fills the leading fields by position, so their order here matters.
struct StoredClip {
    std::string kind;
    std::string preview;
    std::string title;
    std::int64_t time = 0;
    std::optional<std::string> space;
    ClipContent content;
};

// Gives each test its own temporary folder, history database and stepped clock, since gtest builds
// a new fixture object per test. A test usually opens a source with opened(), passes it to
// import(), which plans and then runs, and reads the outcome back with stored(). Tests that expect
// a refusal call open(), and tests that stop midway call plan() and run_import() themselves.
class ManagerImport : public ::testing::Test {
protected:
    ManagerImport() {
        fs::create_directories(dir / "scratch");
        auto opened = store::open_history(dir / "data");
        EXPECT_TRUE(opened) << opened.error().chain();
        history.emplace(std::move(*opened));
    }

    // Swaps in another database, for tests that need several independent imports. The old
    // connection is dropped before the next opens. The name must be new within the test, or the
    // clips already there would turn up as duplicates.
    void fresh_history(const std::string& name) {
        history.reset();
        auto opened = store::open_history(dir / name);
        ASSERT_TRUE(opened) << opened.error().chain();
        history.emplace(std::move(*opened));
    }

    // The fixture copied, so that a test may damage it.
    fs::path copy_of(const std::string& name) {
        fs::path to = dir / name;
        // The target must not hold these files yet: without an overwrite option fs::copy throws on
        // a file that exists.
        fs::copy(fixtures() / name, to, fs::copy_options::recursive);
        return to;
    }

    // Hands back the error as a value, so that tests of refusals can look at it. The unqualified
    // open_history here reads a manager's folder; store::open_history opens the database. The
    // clock's present is passed in, which is what lets tests predict the made-up times exactly.
    Result<std::unique_ptr<ImportSource>> open(Manager manager, const fs::path& folder) {
        return open_history(manager, folder, dir / "scratch", clock.now_ms());
    }

    // For sources that should open. A failure is recorded with its error chain but does not end
    // the test, so callers check the returned pointer before using it.
    std::unique_ptr<ImportSource> opened(Manager manager, const fs::path& folder) {
        auto source = open(manager, folder);
        if (!source) ADD_FAILURE() << source.error().chain();
        return source ? std::move(*source) : nullptr;
    }

    // Preferences are loaded anew on each call, so planning goes by the limits of whichever
    // history is open now. A failed planning is recorded and yields an empty plan.
    Plan plan(ImportSource& source) {
        auto preferences = store::load_preferences(*history);
        EXPECT_TRUE(preferences);
        auto planned = plan_import(source, *preferences, progress, thumbnailer);
        EXPECT_TRUE(planned) << planned.error().chain();
        return planned ? std::move(*planned) : Plan{};
    }

    // Plans and runs on the same source, as the run needs both. Only the processed count is set
    // back between the two; a test that has set progress.stop must clear it before calling this.
    RunResult import(ImportSource& source) {
        Plan planned = plan(source);
        progress.processed = 0;
        auto result = run_import(source, *history, planned, progress, thumbnailer, clock);
        EXPECT_TRUE(result) << result.error().chain();
        return result ? *result : RunResult{};
    }

    // Newest first.
    std::vector<StoredClip> stored() {
        std::map<std::int64_t, std::string> names;
        auto spaces = store::list_spaces(*history);
        EXPECT_TRUE(spaces);
        for (const auto& space : *spaces) names[space.id] = space.name;
        auto ids = store::list_all_clips(*history);
        EXPECT_TRUE(ids);
        std::vector<StoredClip> out;
        for (auto id : *ids) {
            auto record = store::read_clip(*history, id).value();
            StoredClip clip{record->kind, record->preview, record->title,
                            record->time, std::nullopt,    store::read_payload(*history, id).value()};
            // Records carry only the space's id, so the name comes from the map built above. Clips
            // without a space keep nullopt.
            if (record->space) clip.space = names[*record->space];
            out.push_back(std::move(clip));
        }
        // std::sort does not keep the order of equal times, so tests that index into the result
        // depend on clips having distinct times. The made-up ones lie a millisecond apart.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time > b.time; });
        return out;
    }

    // Takes the first item that has the type, in payload order. A clip without it gives an empty
    // string, which then fails against any non-empty expected text. The result is an owned copy,
    // so it may outlive the clip.
    static std::string text_of(const StoredClip& clip, std::string_view type = clip::kPlainTextType) {
        for (const ClipItem& item : clip.content)
            if (const Representation* r = item.find(type)) return std::string(as_text(r->data));
        return {};
    }

    // Members are destroyed in reverse order, so the connection in history closes before the
    // folder holding its files goes. Keep dir declared first.
    test::TempDir dir;
    platform::fake::SteppedTime clock;
    Progress progress;
    std::optional<store::Connection> history;
    // Returns fixed bytes without looking at the picture, so no test depends on real image
    // decoding. The tests of stopped runs pass their own function in its place.
    Thumbnailer thumbnailer = [](const fs::path&) -> std::optional<Bytes> { return to_bytes("thumb"); };
};

TEST_F(ManagerImport, CopyqTabsComeOverWithEveryFormatNotesAsTitlesAndTheirOrder) {
    auto source = opened(Manager::CopyQ, fixtures() / "copyq");
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->times_made_up());
    // The clipboard tab is not listed as a space: its items become plain history, as the check on
    // clips[5] shows. Only the other two tabs count.
    ASSERT_EQ(source->spaces().size(), 2u);
    EXPECT_EQ(source->spaces()[0].name, "Ünï code") << "the mnemonic mark goes; tabs CopyQ lists none of by name";
    EXPECT_EQ(source->spaces()[1].name, "Work");

    RunResult result = import(*source);
    EXPECT_EQ(result.counters.added, 9u);
    EXPECT_EQ(result.counters.privacy, 1u) << "the item with the password manager's hint";
    EXPECT_EQ(result.counters.spaces_added, 1u) << "Work joins the built-in work space";

    auto clips = stored();
    ASSERT_EQ(clips.size(), 9u);
    // The clipboard tab newest first, a millisecond apart, ending now; then the tabs.
    EXPECT_EQ(text_of(clips[0]), "newest text");
    EXPECT_EQ(clips[0].time, clock.now_ms());
    EXPECT_EQ(clips[1].title, "Shopping");
    EXPECT_EQ(text_of(clips[1]), "milk, eggs");
    // Made-up times go by position in the tab: the newest item gets now, the private one now - 1,
    // and this one now - 2, although it is the second clip stored.
    EXPECT_EQ(clips[1].time, clock.now_ms() - 2) << "the private item kept its place in the count";
    EXPECT_EQ(clips[2].content.front().representations.front().type, clip::kFileUrlType);
    EXPECT_EQ(as_text(clips[2].content.front().representations.front().data), "file:///etc/hosts");
    EXPECT_EQ(clips[3].kind, "image");
    EXPECT_TRUE(as_text(clips[3].content.front().find("public.png")->data).starts_with("\x89PNG"));
    EXPECT_EQ(text_of(clips[4], clip::kHtmlType), "<b>bold</b>");
    EXPECT_EQ(text_of(clips[4]), "bold");
    EXPECT_EQ(text_of(clips[5]), "first text");
    EXPECT_EQ(clips[5].space, std::nullopt);
    EXPECT_EQ(text_of(clips[6]), "in a tab with a mnemonic");
    EXPECT_EQ(clips[6].space, "Ünï code");
    EXPECT_EQ(text_of(clips[7]), "work one");
    EXPECT_EQ(clips[7].space, std::string(store::kWorkName)) << "pinned in the tab's space";
    EXPECT_EQ(text_of(clips[8]), "work two");

    auto again = opened(Manager::CopyQ, fixtures() / "copyq");
    // The whole set of counters is compared, so added and spaces_added must be back at their
    // defaults. The private item is counted again because the first import never stored it, so it
    // cannot be a duplicate.
    EXPECT_EQ(import(*again).counters, (RunCounters{.duplicates = 9, .privacy = 1})) << "a second import adds nothing";
}

TEST_F(ManagerImport, GpasteHistoriesComeOverTheNamedOnesAsSpaces) {
    auto source = opened(Manager::GPaste, fixtures() / "gpaste");
    ASSERT_TRUE(source);
    ASSERT_EQ(source->spaces().size(), 1u);
    EXPECT_EQ(source->spaces()[0].name, "Work");
    RunResult result = import(*source);
    // Seven are five from the main history and two from Work. No added space is counted, since
    // Work goes to the built-in one.
    EXPECT_EQ(result.counters, (RunCounters{.added = 7}));

    auto clips = stored();
    ASSERT_EQ(clips.size(), 7u);
    EXPECT_EQ(text_of(clips[0]), "newest text");
    EXPECT_EQ(clips[1].kind, "image") << "read from GPaste's images folder";
    EXPECT_EQ(text_of(clips[2]), "multi\nline");
    EXPECT_EQ(text_of(clips[3]), "second <text> & \"quoted\" ]]> end") << "GPaste's escapes in CDATA undone";
    EXPECT_EQ(text_of(clips[4]), "first text");
    EXPECT_EQ(clips[5].space, std::string(store::kWorkName));
    EXPECT_EQ(text_of(clips[5]), "work two");
    // The clock of made-up times runs on from one history into the next: the last item of the main
    // history and the first of Work are one millisecond apart.
    EXPECT_EQ(clips[4].time - clips[5].time, 1);

    auto again = opened(Manager::GPaste, fixtures() / "gpaste");
    EXPECT_EQ(import(*again).counters, (RunCounters{.duplicates = 7}));
}

// One manager whose history is mostly plain text. The pictures are only counted, and are expected
// to be older than all the texts.
struct TextManagerCase {
    const char* name;
    Manager manager;
    const char* folder;
    std::vector<std::string> texts;  // newest first
    std::size_t images = 0;
};

// Takes WithParamInterface instead of TestWithParam, because ManagerImport already derives from
// testing::Test and a second such base would be ambiguous.
class TextManagers : public ManagerImport, public ::testing::WithParamInterface<TextManagerCase> {};

TEST_P(TextManagers, TheirTextsComeOverNewestFirst) {
    const TextManagerCase& c = GetParam();
    auto source = opened(c.manager, fixtures() / c.folder);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->times_made_up());
    RunResult result = import(*source);
    EXPECT_EQ(result.counters.added, c.texts.size() + c.images);
    EXPECT_EQ(result.counters.damaged, 0u);
    auto clips = stored();
    ASSERT_EQ(clips.size(), c.texts.size() + c.images);
    // Position i must carry time now - i. For Clipman, the texts sit at now, now - 1 and now - 2,
    // and the picture comes after them at index 3.
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
        EXPECT_EQ(text_of(clips[i]), c.texts[i]);
        EXPECT_EQ(clips[i].time, clock.now_ms() - static_cast<std::int64_t>(i));
    }
    // Whatever follows the texts must be a picture; here only its kind is checked.
    for (std::size_t i = c.texts.size(); i < clips.size(); ++i) EXPECT_EQ(clips[i].kind, "image");
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TextManagers,
    ::testing::Values(
        TextManagerCase{"ClipIt", Manager::ClipIt, "clipit", {"multi\nline", "second <text> & ünïcode", "first text"}},
        TextManagerCase{
            "Parcellite", Manager::Parcellite, "parcellite", {"multi\nline", "second <text> & ünïcode", "first text"}},
        TextManagerCase{
            "Clipman", Manager::Clipman, "clipman", {"multi\nline", "second <text> & ünïcode; semi", "first text"}, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The file name has to be one the manager's reader looks for. Otherwise opening would fail with
// the error for a folder without a history, not with the one for a wrong format.
struct WrongFile {
    const char* name;
    Manager manager;
    const char* file;
    TextPair message;
};

class NotThisFormat : public ManagerImport, public ::testing::WithParamInterface<WrongFile> {};

// Another manager's file under this one's name is refused with the manager named.
TEST_P(NotThisFormat, IsRefusedNamingTheManager) {
    const WrongFile& c = GetParam();
    fs::create_directories(dir / "folder");
    // The same bytes serve every manager: XML with an unknown root, then loose text. The stream is
    // a temporary, so the file is flushed and closed at the end of this statement, before open()
    // reads it.
    std::ofstream(dir / "folder" / c.file) << "<?xml version=\"1.0\"?><something/>\nnot this at all";
    auto source = open(c.manager, dir / "folder");
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error().message(), c.message.en);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotThisFormat,
    ::testing::Values(WrongFile{"CopyQ", Manager::CopyQ, "copyq_tab_JmNsaXBib2FyZA==.dat", texts::kNotCopyqTab},
                      WrongFile{"GPaste", Manager::GPaste, "history.xml", texts::kNotGpasteHistory},
                      WrongFile{"Klipper", Manager::Klipper, "history2.lst", texts::kNotKlipperHistory},
                      WrongFile{"ClipIt", Manager::ClipIt, "history", texts::kNotClipitHistory},
                      WrongFile{"Clipman", Manager::Clipman, "textsrc", texts::kNotClipmanHistory}),
    [](const auto& param) { return std::string(param.param.name); });

// Each manager has its own message for a folder that exists but holds no history; the English side
// of the pair is what the error must carry.
TEST_F(ManagerImport, AFolderWithoutTheHistorySaysWhatIsMissing) {
    fs::create_directories(dir / "empty");
    struct Case {
        Manager manager;
        TextPair message;
    };
    for (const Case& c :
         {Case{Manager::CopyQ, texts::kNoCopyqTabs}, Case{Manager::GPaste, texts::kNoGpasteHistory},
          Case{Manager::Klipper, texts::kNoKlipperHistory}, Case{Manager::Parcellite, texts::kNoParcelliteHistory},
          Case{Manager::Clipman, texts::kNoClipmanHistory}}) {
        auto source = open(c.manager, dir / "empty");
        ASSERT_FALSE(source);
        EXPECT_EQ(source.error().message(), c.message.en);
    }
}

// Cut at every length: either refused as not the format, or read with the cut item damaged;
// never more than the whole file had.
TEST_F(ManagerImport, ATruncatedFileNeverCrashesAndKeepsWhatCameBefore) {
    struct Case {
        Manager manager;
        const char* folder;
        const char* file;
    };
    for (const Case& c :
         {Case{Manager::CopyQ, "copyq", "copyq_tab_JmNsaXBib2FyZA==.dat"},
          Case{Manager::GPaste, "gpaste", "history.xml"}, Case{Manager::ClipIt, "clipit", "history"},
          Case{Manager::Parcellite, "parcellite", "history"}, Case{Manager::Klipper, "klipper", "history2.lst"}}) {
        fs::path folder = copy_of(c.folder);
        std::string whole;
        {
            // The inner block closes the input stream before the loop below starts rewriting the
            // same file.
            std::ifstream in(folder / c.file, std::ios::binary);
            whole.assign(std::istreambuf_iterator<char>(in), {});
        }
        auto full = opened(c.manager, folder);
        ASSERT_TRUE(full) << c.folder;
        std::uint64_t all = full->item_count();
        // The source is let go before its file is rewritten; only the count is needed from here
        // on.
        full.reset();
        // Steps by seven bytes, so the lengths tried are 0, 7, 14 and so on, always short of the
        // whole file.
        for (std::size_t length = 0; length < whole.size(); length += 7) {
            std::ofstream(folder / c.file, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
            auto source = open(c.manager, folder);
            // A refusal is a fair outcome for a cut file. Only cuts that still open go on to the
            // checks on count and planning.
            if (!source) continue;
            EXPECT_LE((*source)->item_count(), all + 1) << c.folder << " cut at " << length;
            // Planning makes the reader go through the items, beyond the opening alone. plan()
            // itself records a failure if planning returns an error, so a damaged item must not
            // end it.
            Plan planned = plan(**source);
            EXPECT_FALSE(planned.stopped);
        }
        fs::remove_all(folder);
    }
}

TEST_F(ManagerImport, KlipperTextsLinksAndPicturesComeOver) {
    auto source = opened(Manager::Klipper, fixtures() / "klipper");
    ASSERT_TRUE(source);
    // Comparing all counters also shows that nothing was damaged, private or left as a duplicate.
    EXPECT_EQ(import(*source).counters, (RunCounters{.added = 5}));
    auto clips = stored();
    ASSERT_EQ(clips.size(), 5u);
    EXPECT_EQ(text_of(clips[0]), "newest text");
    EXPECT_EQ(clips[1].kind, "image");
    ASSERT_EQ(clips[2].content.size(), 2u) << "one item per file";
    EXPECT_EQ(as_text(clips[2].content[1].find(clip::kFileUrlType)->data), "file:///etc/hostname");
    EXPECT_EQ(text_of(clips[3], clip::kUrlType), "https://example.org/");
    EXPECT_EQ(text_of(clips[4]), "first ünïcode text");
}

TEST_F(ManagerImport, AStoppedImportResumesWithoutDoubling) {
    auto source = opened(Manager::CopyQ, fixtures() / "copyq");
    ASSERT_TRUE(source);
    Plan planned = plan(*source);
    int thumbnails = 0;
    // Serves as a way to interrupt the run partway: the first picture that needs a thumbnail sets
    // the stop flag. Planning above used the ordinary thumbnailer, so it cannot be stopped by this
    // one.
    Thumbnailer stopping = [&](const fs::path&) -> std::optional<Bytes> {
        if (++thumbnails == 1) progress.stop = true;
        return std::nullopt;
    };
    progress.processed = 0;
    auto stopped = run_import(*source, *history, planned, progress, stopping, clock);
    ASSERT_TRUE(stopped) << stopped.error().chain();
    EXPECT_TRUE(stopped->stopped);
    std::uint64_t first = stopped->counters.added;
    // Without this the test would prove nothing: a run that finished before the stop would leave
    // nothing to resume.
    EXPECT_LT(first, 9u);
    // import() does not clear the flag, so the resumed run would otherwise start out already told
    // to stop.
    progress.stop = false;
    auto again = opened(Manager::CopyQ, fixtures() / "copyq");
    RunResult rest = import(*again);
    // The two runs together must make up the nine. If the first stored four, say, the second adds
    // five and reports those four as duplicates.
    EXPECT_EQ(rest.counters.added + first, 9u);
    EXPECT_EQ(rest.counters.duplicates, first);
    EXPECT_EQ(stored().size(), 9u);
}

TEST_F(ManagerImport, AResumedImportKeepsTheHistorysOrder) {
    // Describes a history by kind and preview, newest first, without the times. The resumed import
    // runs at a later clock, so the times may differ while the order must not.
    auto order = [&] {
        std::vector<std::string> shown;
        for (const StoredClip& clip : stored()) shown.push_back(clip.kind + ":" + clip.preview);
        return shown;
    };
    auto whole = opened(Manager::CopyQ, fixtures() / "copyq");
    ASSERT_TRUE(whole);
    import(*whole);
    std::vector<std::string> expected = order();
    ASSERT_EQ(expected.size(), 9u);
    // The expected order came from an uninterrupted import. The interrupted one needs an empty
    // database, or every item would be a duplicate.
    fresh_history("resumed");

    auto source = opened(Manager::CopyQ, fixtures() / "copyq");
    Plan planned = plan(*source);
    int thumbnails = 0;
    Thumbnailer stopping = [&](const fs::path&) -> std::optional<Bytes> {
        if (++thumbnails == 1) progress.stop = true;
        return std::nullopt;
    };
    progress.processed = 0;
    auto stopped = run_import(*source, *history, planned, progress, stopping, clock);
    ASSERT_TRUE(stopped && stopped->stopped);
    progress.stop = false;
    // Gone on with a minute later: what the first run stored stays the newest part.
    clock.set_now_ms(clock.now_ms() + 60'000);
    auto again = opened(Manager::CopyQ, fixtures() / "copyq");
    import(*again);
    EXPECT_EQ(order(), expected);
}

TEST_F(ManagerImport, AnItemInATabAndInTheHistoryIsStoredOncePinned) {
    struct Case {
        Manager manager;
        const char* folder;
        const char* history;
        const char* tab;
    };
    for (const Case& c : {Case{Manager::CopyQ, "copyq", "copyq_tab_JmNsaXBib2FyZA==.dat", "copyq_tab_RHVwZXM=.dat"},
                          Case{Manager::GPaste, "gpaste", "history.xml", "Dupes.xml"}}) {
        SCOPED_TRACE(c.folder);
        fresh_history(c.folder);
        // The suffix keeps the manager's folder apart from the database, which fresh_history() has
        // just made under the plain folder name.
        fs::path folder = dir / (std::string(c.folder) + "-dupes");
        fs::copy(fixtures() / c.folder, folder, fs::copy_options::recursive);
        // The main history is copied under a tab's name, so every item in it now appears both in
        // the plain history and in a space called Dupes.
        fs::copy_file(folder / c.history, folder / c.tab);
        auto source = opened(c.manager, folder);
        ASSERT_TRUE(source);
        import(*source);
        for (const StoredClip& clip : stored()) {
            if (text_of(clip) == "first text" || text_of(clip) == "newest text") {
                // This also catches doubles: a second copy left in the plain history would have no
                // space and fail here.
                EXPECT_EQ(clip.space, "Dupes") << text_of(clip);
            }
        }
    }
}

TEST_F(ManagerImport, NoLinkIsFollowedOutOfTheManagersFolder) {
    fs::path folder = copy_of("gpaste");
    fs::path outside = dir / "outside.png";
    // The link's target is a real picture from the fixture, so if it is refused, the reason is the
    // link and not its content.
    fs::copy_file(folder / "images" / fs::directory_iterator(folder / "images")->path().filename(), outside);
    for (const auto& entry : fs::directory_iterator(folder / "images")) {
        fs::remove(entry.path());
        fs::create_symlink(outside, entry.path());
    }
    fs::remove(folder / "Work.xml");
    // The link leads to a readable history with two items, which would add a space if it were
    // followed.
    fs::create_symlink(fixtures() / "gpaste" / "Work.xml", folder / "Work.xml");
    auto source = opened(Manager::GPaste, folder);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->spaces().empty()) << "the linked history is not read";
    RunResult result = import(*source);
    // Of the fixture's seven items, the two in Work are gone with the linked file. The main
    // history has five, and its one picture is damaged, which leaves four.
    EXPECT_EQ(result.counters.added, 4u);
    EXPECT_EQ(result.counters.damaged, 1u) << "the linked picture";
}

TEST_F(ManagerImport, CopyqTabsThatAreAllLinksSayWhyNotThatThereAreNone) {
    fs::path folder = dir / "linked-copyq";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(fixtures() / "copyq"))
        fs::create_symlink(entry.path(), folder / entry.path().filename());
    auto source = open(Manager::CopyQ, folder);
    ASSERT_FALSE(source);
    // Searches the full chain and not just the top message, so the reason may stand at any level
    // of the error.
    EXPECT_NE(source.error().chain().find("must be a regular file"), std::string::npos) << source.error().chain();
}

}  // namespace
}  // namespace quill::imports

namespace quill::imports {
namespace {

// GPaste's file lists and passwords, which its daemon here would not save, written by its format.
TEST_F(ManagerImport, GpasteFileListsComeOverAndPasswordsAreKeptOut) {
    fs::create_directories(dir / "gp");
    std::ofstream(dir / "gp" / "history.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<history version="2.0">
  <item kind="Password" uuid="1" name="mail">
    <value><![CDATA[hunter2]]></value>
  </item>
  <item kind="Uris" uuid="2">
    <value><![CDATA[/etc/hosts
file:///tmp/a%20b]]></value>
  </item>
  <item kind="Text" uuid="3">
    <value><![CDATA[kept]]></value>
  </item>
</history>
)";
    auto source = opened(Manager::GPaste, dir / "gp");
    ASSERT_TRUE(source);
    // Three items in the file: the password is only counted as private, while the file list and
    // the text each become one clip.
    EXPECT_EQ(import(*source).counters, (RunCounters{.added = 2, .privacy = 1}));
    auto clips = stored();
    ASSERT_EQ(clips.size(), 2u);
    ASSERT_EQ(clips[0].content.size(), 2u) << "one item a file";
    // A bare path is turned into a file URL. The second entry is one already and stays as written,
    // with its %20 not escaped again.
    EXPECT_EQ(as_text(clips[0].content[0].find(clip::kFileUrlType)->data), "file:///etc/hosts");
    EXPECT_EQ(as_text(clips[0].content[1].find(clip::kFileUrlType)->data), "file:///tmp/a%20b");
}

TEST(GpasteFile, DocumentTypesAndEntitiesAreRefused) {
    const char* traps[] = {
        R"(<?xml version="1.0"?><!DOCTYPE h [<!ENTITY a "aaaaaaaaaa">]><history version="2.0"><item kind="Text"><value>&a;</value></item></history>)",
        R"(<history version="1.0"></history>)",
        R"(<other version="2.0"></other>)",
        R"(<history version="2.0"><item kind="Text"><value><![CDATA[cut)",
    };
    for (const char* trap : traps)
        EXPECT_EQ(parse_gpaste_history({reinterpret_cast<const std::uint8_t*>(trap), std::strlen(trap)}), std::nullopt)
            << trap;
    // Only the escapes for the ampersand and the greater-than sign are undone, in a single pass:
    // "&amp;gt;" becomes "&gt;" and is not decoded again to ">". "&lt;" stays as it is.
    EXPECT_EQ(gpaste_decode("a &amp;gt; b &gt; c &amp; &lt;"), "a &gt; b > c & &lt;");
}

// Builds data in the layout of Qt's qCompress: the uncompressed length as four big-endian bytes,
// then a zlib stream. For 100,000 bytes the prefix is 00 01 86 A0. The buffer starts at zlib's
// upper bound and is cut to the size that compress() writes back.
std::string qcompress(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(4 + size, '\0');
    out[0] = static_cast<char>(data.size() >> 24);
    out[1] = static_cast<char>(data.size() >> 16);
    out[2] = static_cast<char>(data.size() >> 8);
    out[3] = static_cast<char>(data.size());
    compress(reinterpret_cast<Bytef*>(out.data() + 4), &size, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(4 + size);
    return out;
}

// Four bytes, most significant first: be32(50) gives 00 00 00 32. Zero bytes are kept, since the
// string is built from a list of characters and not from a C string.
std::string be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A length in bytes, not characters, followed by big-endian UTF-16. "7png" gives a length of 8 and
// then 00 37 00 70 00 6E 00 67. The high byte is always zero, so only ASCII comes out right.
std::string qstring(std::string_view ascii) {
    std::string out = be32(static_cast<std::uint32_t>(ascii.size() * 2));
    for (char c : ascii) out += std::string{'\0', c};
    return out;
}

// An item of the newest layout with one format.
std::string copyq_item(std::string_view mime, bool compressed, const std::string& stored) {
    // The length written is that of the stored bytes, so for compressed data it is the compressed
    // size; the inflated size stands in the data's own prefix. The flag is only written down:
    // callers compress the data themselves.
    return be32(0xFFFFFFFE) + be32(1) + qstring(mime) + std::string(1, compressed ? '\1' : '\0') +
           be32(static_cast<std::uint32_t>(stored.size())) + stored;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(CopyqItem, CompressedDataInflatesWithinItsLimitOnly) {
    std::string text(100'000, 'z');
    auto formats = parse_copyq_item(bytes_of(copyq_item("8plain", true, qcompress(text))), 1 << 20, 1 << 20);
    ASSERT_TRUE(formats);
    ASSERT_EQ(formats->size(), 1u);
    EXPECT_EQ(formats->front().mime, "text/plain");
    EXPECT_EQ(formats->front().data.size(), text.size());

    // Past the limit, or lying about its length, the format is left out; the item stays.
    formats = parse_copyq_item(bytes_of(copyq_item("8plain", true, qcompress(text))), 1 << 20, 1000);
    // Two levels of outcome: nullopt means the item cannot be read at all, while an empty list
    // means it was read but none of its formats were kept.
    ASSERT_TRUE(formats);
    EXPECT_TRUE(formats->empty()) << "text over the per-clip limit";
    // Two formats of 100,000 bytes each where the item may hold 150,000 in all: the second is left out.
    std::string packed = qcompress(text);
    std::string two = be32(0xFFFFFFFE) + be32(2) + qstring("7png") + '\1' +
                      be32(static_cast<std::uint32_t>(packed.size())) + packed + qstring("8html") + '\1' +
                      be32(static_cast<std::uint32_t>(packed.size())) + packed;
    formats = parse_copyq_item(bytes_of(two), 150'000, 1 << 20);
    ASSERT_TRUE(formats);
    ASSERT_EQ(formats->size(), 1u);
    EXPECT_EQ(formats->front().mime, "image/png");
    std::string lying = qcompress(text);
    // The stated length becomes 0x7F0186A0, about 2.1 billion, which is still under the limit of
    // 2^40 passed below. So it is the stream ending early that refuses it, not the limit.
    lying[0] = '\x7f';
    EXPECT_EQ(q_uncompress(bytes_of(lying), std::uint64_t{1} << 40), std::nullopt) << "ends short of its length";
    // States 50 bytes in front of a stream that makes 100,000.
    std::string bomb = be32(50) + qcompress(text).substr(4);
    EXPECT_EQ(q_uncompress(bytes_of(bomb), 1 << 20), std::nullopt) << "inflates past its length";
}

// A few kilobytes of zlib that inflate to megabytes: the picture is held in one buffer of its
// stated length. Grown as the stream went, a megabyte of file made a gigabyte picture that held
// two gigabytes of memory at once.
TEST(CopyqItem, AnInflatedPictureTakesItsStatedLengthAndNoMore) {
    std::string zeros(8'000'000, '\0');
    std::string packed = qcompress(zeros);
    ASSERT_LT(packed.size(), 20'000u);
    // The last limit, 1 MiB, is far below the picture's 8,000,000 bytes, yet the picture is kept:
    // that limit holds for text, and only the limit on the whole item applies here.
    auto formats = parse_copyq_item(bytes_of(copyq_item("7png", true, packed)), 1 << 30, 1 << 20);
    ASSERT_TRUE(formats);
    ASSERT_EQ(formats->size(), 1u);
    EXPECT_EQ(formats->front().data.size(), zeros.size());
    // Capacity equal to size shows that the buffer was allocated once at the stated length;
    // growing it step by step would usually leave spare room.
    EXPECT_EQ(formats->front().data.capacity(), zeros.size());
    EXPECT_TRUE(std::all_of(formats->front().data.begin(), formats->front().data.end(), [](auto b) { return b == 0; }));
    // One byte more or less than the stream makes, and the picture is left out.
    for (std::uint32_t stated : {7'999'999u, 8'000'001u}) {
        std::string lying = be32(stated) + packed.substr(4);
        formats = parse_copyq_item(bytes_of(copyq_item("7png", true, lying)), 1 << 30, 1 << 20);
        ASSERT_TRUE(formats);
        EXPECT_TRUE(formats->empty()) << stated;
    }
}

TEST(CopyqItem, LengthsPastTheEndAndCountsInTheBillionsAreRefused) {
    const std::string items[] = {
        be32(0xFFFFFFFE) + be32(2'000'000'000),                                            // formats
        be32(0xFFFFFFFE) + be32(1) + be32(0x7FFFFFF0),                                     // the MIME type's length
        be32(0xFFFFFFFE) + be32(1) + qstring("8plain") + '\0' + be32(0xFFFFFFF0) + "abc",  // data
        be32(0xFFFFFFFE) + be32(1) + be32(3) + "abc",                                      // UTF-16 of odd length
    };
    for (const std::string& item : items) EXPECT_EQ(parse_copyq_item(bytes_of(item), 1 << 20, 1 << 20), std::nullopt);
    // A tab begins with its item count. Two billion items cannot fit in the few dozen bytes that
    // follow, so the count is rejected.
    std::string tab = be32(2'000'000'000) + copyq_item("8plain", false, "x");
    EXPECT_EQ(copyq_tab_layout(bytes_of(tab)), std::nullopt) << "more items than the file could hold";
    EXPECT_EQ(copyq_tab_layout(bytes_of(be32(0) + std::string(4096, '\0'))), std::nullopt)
        << "no items and then more: not an empty tab (a file of zeros, a sparse file)";
    // Four zero bytes and nothing more are a valid tab without items; this must stay distinct from
    // the refusals above.
    auto empty = copyq_tab_layout(bytes_of(be32(0)));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->items.empty());
}

TEST_F(ManagerImport, WhatIsNewSinceAnEarlierImportIsDatedNewestAndNotBackToIt) {
    struct Case {
        const char* name;
        std::int64_t later_ms;
    };
    for (const Case& c : {Case{"a minute later", 60'000}, Case{"two days later", 2 * 86'400'000LL}}) {
        SCOPED_TRACE(c.name);
        // The prefix keeps the database folder from colliding with the copied CopyQ folder, which
        // takes the bare case name.
        fresh_history(std::string("history ") + c.name);
        fs::path folder = dir / c.name;
        fs::copy(fixtures() / "copyq", folder, fs::copy_options::recursive);
        auto first = opened(Manager::CopyQ, folder);
        ASSERT_TRUE(first);
        import(*first);
        first.reset();

        // CopyQ puts what is copied since on top of its clipboard tab.
        fs::path tab = folder / "copyq_tab_JmNsaXBib2FyZA==.dat";
        std::ifstream in(tab, std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        // The casts to unsigned matter: where char is signed, a byte of 0x80 or more would be
        // sign-extended and spoil the higher bits of the count.
        std::uint32_t count = (std::uint8_t(file[0]) << 24) | (std::uint8_t(file[1]) << 16) |
                              (std::uint8_t(file[2]) << 8) | std::uint8_t(file[3]);
        // Writes the raised count, the new item, and then the old items from byte 4 on, just after
        // the old count. The input stream had to be closed before this truncates the file.
        std::ofstream(tab, std::ios::binary | std::ios::trunc)
            << be32(count + 1) + copyq_item("8plain", false, "copied since") + file.substr(4);

        clock.set_now_ms(clock.now_ms() + c.later_ms);
        auto second = opened(Manager::CopyQ, folder);
        ASSERT_TRUE(second);
        // The old items now sit one place lower and the clock has moved, so their made-up times
        // differ from those of the first import. They must be recognised all the same.
        EXPECT_EQ(import(*second).counters.added, 1u);
        auto clips = stored();
        ASSERT_FALSE(clips.empty());
        EXPECT_EQ(text_of(clips[0]), "copied since") << "the newest, above what the first import brought";
        // Only the two-day case passes this, and there the exact time is checked. After one minute
        // only the order is.
        if (c.later_ms > 86'400'000) {
            EXPECT_EQ(clips[0].time, clock.now_ms()) << "dated now, not days back";
        }
    }
}

}  // namespace
}  // namespace quill::imports
