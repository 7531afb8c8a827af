/*
 * Checks the import of a foreign clipboard store into the history from end to end. A test fills a
 * source folder through pasty, opens a reader on it, plans, and then runs the plan against the
 * history. Planning sorts the items into candidates, repeats, privacy skips and damaged ones;
 * check_limits sets the plan against what is stored; the run writes the clips and returns
 * counters. A plan has to exist before the run, and both work with the same reader. The fixture's
 * thumbnailer logs the pictures it is given and calls a hook, through which a test can press stop
 * at a chosen picture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "clip/clip_builder.h"
#include "imports/import_run.h"
#include "imports/limit_check.h"
#include "imports/pasty_test.h"
#include "imports/planning.h"
#include "imports/texts.h"
#include "store/database.h"
#include "store/listing.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/save.h"
#include "store/spaces.h"
#include "platform/fake/stepped_time.h"

namespace quill::imports {
namespace {

using test::PastyFolder;

// 2023-11-14 22:13:20 UTC, a little after the fixtures' items.
constexpr std::int64_t kNow = 1'700'000'000'000;
// Core Data seconds for a time a day before kNow.
constexpr double kDayBefore = (kNow - 86'400'000) / 1000.0 - kCoreDataEpoch;

// The number fills the first eight hex digits, so uuid(1) is 00000001-0000-4000-8000-000000000000
// and different numbers give different names. That is 36 characters and a terminator, which fits
// the 40-byte buffer.
std::string uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-000000000000", n);
    return text;
}

// Adds an open history, a clock set to kNow and a recording thumbnailer to the source folder that
// the base class supplies. GoogleTest builds a new fixture for each test, so the thumbnail log,
// the hook and the stop flag do not carry over from one test to the next.
class Importing : public test::PastyTest {
protected:
    Importing() {
        auto opened = store::open_history(dir / "data");
        EXPECT_TRUE(opened) << opened.error().chain();
        history.emplace(std::move(*opened));
        clock.set_now_ms(kNow);
        // The path is logged before the hook runs, so thumbnailed.size() inside on_thumbnail
        // already counts the current picture. The fixed reply lets a test recognise the stored
        // thumbnail by its bytes.
        thumbnailer = [this](const std::filesystem::path& picture) -> std::optional<Bytes> {
            thumbnailed.push_back(picture);
            if (on_thumbnail) on_thumbnail();
            return to_bytes("thumb");
        };
    }

    // Writes the change to the history's stored preferences, where plan() reads them, so it has to
    // come before planning. A failed ASSERT in here leaves only this helper: the test is marked as
    // failed but goes on.
    void set_preferences(const std::function<void(store::Preferences&)>& change) {
        auto preferences = store::load_preferences(*history);
        ASSERT_TRUE(preferences);
        change(*preferences);
        auto transaction = store::save_settings(*history, *preferences, std::nullopt, clock);
        ASSERT_TRUE(transaction) << transaction.error().chain();
        ASSERT_TRUE(transaction->commit());
    }

    // The Progress here is local and hides the fixture's member. Planning therefore leaves the
    // fixture's processed count alone, and a stop set on the member does not reach it. Because
    // processed must equal the item count, this helper suits only planning that goes to the end.
    Plan plan(Reader& reader) {
        auto preferences = store::load_preferences(*history);
        EXPECT_TRUE(preferences);
        Progress progress;
        auto planned = plan_import(reader, *preferences, progress, thumbnailer);
        EXPECT_TRUE(planned) << planned.error().chain();
        EXPECT_EQ(progress.processed.load(), reader.item_count());
        return planned ? std::move(*planned) : Plan{};
    }

    // Uses the fixture's progress, so a hook can stop the run and a test can read how far it came.
    Result<RunResult> run(Reader& reader, const Plan& planned) {
        return run_import(reader, *history, planned, progress, thumbnailer, clock);
    }

    // Planning and the run, as the import does them.
    RunResult import() {
        // A new reader is opened for each import and then serves both steps, so a second import
        // reads the source again from scratch.
        auto reader = opened();
        Plan planned = plan(reader);
        auto result = run(reader, planned);
        EXPECT_TRUE(result) << result.error().chain();
        return result ? *result : RunResult{};
    }

    // A failed query gives -1, which no row count can equal, so an error fails the comparison
    // instead of passing as zero.
    std::int64_t count(const std::string& sql) { return history->query_int(sql).value_or(-1); }

    // Goes through the listed clips and returns the first whose preview equals the text, so a test
    // needs distinct previews to be sure which clip it gets. A failed listing counts as an empty
    // one, and a clip that cannot be read is passed over.
    std::optional<store::ClipRecord> clip_of(const std::string& preview) {
        auto ids = store::list_all_clips(*history);
        for (auto id : ids.value_or(std::vector<std::int64_t>{})) {
            auto record = store::read_clip(*history, id);
            if (record && *record && (*record)->preview == preview) return **record;
        }
        return std::nullopt;
    }

    std::optional<store::Connection> history;
    platform::fake::SteppedTime clock;
    Progress progress;
    Thumbnailer thumbnailer;
    std::vector<std::filesystem::path> thumbnailed;
    std::function<void()> on_thumbnail;
};

// Five source spaces lead to three outcomes. The general and the blank one put their items in no
// space, the favourites and Work join built-in spaces, and only Recipes is created, hence
// spaces_added is 1.
TEST_F(Importing, EveryItemComesOverWithItsSpaceTitleSourceAndTime) {
    auto general = pasty.add_space("general", "General", 0);
    auto recipes = pasty.add_space("A", " Recipes ", 1);
    auto favourites = pasty.add_space("B", std::string(store::kFavoritesName), 2);
    auto blank = pasty.add_space("C", "   ", 3);
    auto work = pasty.add_space("D", "Work", 4);
    auto app = pasty.add_app("Editor", "com.example.editor");
    pasty.add_text_item("in general", {.created = kDayBefore, .app = app, .space = general});
    pasty.add_text_item("a recipe", {.created = kDayBefore, .title = "Soup", .app = app, .space = recipes});
    pasty.add_text_item("a favourite", {.created = kDayBefore, .space = favourites});
    // The extra half second checks that fractions survive the change from seconds to milliseconds:
    // 0.5 has to arrive as 500 in the stored time.
    pasty.add_text_item("in a blank space", {.created = kDayBefore + 0.5, .space = blank});
    pasty.add_text_item("at work", {.created = kDayBefore, .space = work});
    // Taken before the import and compared after it, to show that reading leaves the source
    // folder's listing as it was.
    std::string before = test::folder_listing(pasty.path());

    auto result = import();
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.counters, (RunCounters{.added = 5, .spaces_added = 1}));

    auto spaces = store::list_spaces(*history);
    ASSERT_TRUE(spaces);
    std::vector<std::string> names;
    for (const auto& space : *spaces) names.push_back(space.name);
    // The three built-in spaces come first and the new one last, which is why the checks below use
    // front, index 2 and back. The blanks around Recipes are gone.
    EXPECT_EQ(names, (std::vector<std::string>{"Обране", "Особистий", "Робочий", "Recipes"}));

    auto recipe = clip_of("a recipe");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->title, "Soup");
    EXPECT_EQ(recipe->source, "Editor");
    EXPECT_EQ(recipe->bundle, "com.example.editor");
    EXPECT_EQ(recipe->time, kNow - 86'400'000);
    EXPECT_EQ(recipe->space, spaces->back().id);
    EXPECT_EQ(clip_of("a favourite")->space, spaces->front().id) << "a space of the same name is joined";
    EXPECT_EQ(clip_of("at work")->space, (*spaces)[2].id) << "and a built-in one by the name it is shown with";
    EXPECT_EQ(clip_of("in general")->space, std::nullopt);
    EXPECT_EQ(clip_of("in a blank space")->space, std::nullopt);
    EXPECT_EQ(clip_of("in a blank space")->time, kNow - 86'400'000 + 500);
    EXPECT_EQ(test::folder_listing(pasty.path()), before);
    EXPECT_TRUE(std::filesystem::is_empty(scratch()));
}

// Both planning and check_limits are covered: after them there are no clips, and the spaces are
// still the three built-in ones although Projects was read.
TEST_F(Importing, PlanningStoresNothing) {
    pasty.add_space("A", "Projects", 1);
    pasty.add_text_item("one", {.created = kDayBefore});
    auto reader = opened();
    Plan planned = plan(reader);
    EXPECT_EQ(planned.candidates.size(), 1u);
    auto report = check_limits(planned, *history, kNow);
    ASSERT_TRUE(report) << report.error().chain();
    EXPECT_EQ(report->new_clips, 1u);
    EXPECT_EQ(count("SELECT count(*) FROM clips"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM spaces"), 3);
}

// The first import leaves 5 + 1 = 6 clips and 3 + 1 = 4 spaces. The second must recognise all of
// them, so both totals stay the same.
TEST_F(Importing, ImportingAgainAddsNothing) {
    auto work = pasty.add_space("A", "Projects", 1);
    for (int i = 0; i < 5; ++i) pasty.add_text_item("clip " + std::to_string(i), {.created = kDayBefore + i});
    pasty.add_text_item("pinned", {.created = kDayBefore, .space = work});
    EXPECT_EQ(import().counters, (RunCounters{.added = 6, .spaces_added = 1}));

    auto reader = opened();
    Plan planned = plan(reader);
    auto report = check_limits(planned, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->new_clips, 0u);
    EXPECT_EQ(report->duplicates, 6u);
    EXPECT_TRUE(report->sufficient());
    auto again = run(reader, planned);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->counters, (RunCounters{.duplicates = 6}));
    EXPECT_EQ(count("SELECT count(*) FROM clips"), 6);
    EXPECT_EQ(count("SELECT count(*) FROM spaces"), 4);
}

// The match rests on content alone: the stored copy has another source and another time than the
// item, and still counts as the same clip.
TEST_F(Importing, AClipAlreadyInTheHistoryIsADuplicate) {
    ClipContent same{ClipItem{{{"public.utf8-plain-text", to_bytes("copied before")}}}};
    ASSERT_TRUE(store::save_clip(*history, same, {"Terminal", ""}, {}, kNow));
    pasty.add_text_item("copied before", {.created = kDayBefore});
    pasty.add_text_item("new", {.created = kDayBefore});
    auto reader = opened();
    Plan planned = plan(reader);
    auto report = check_limits(planned, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->new_clips, 1u);
    EXPECT_EQ(report->duplicates, 1u);
    auto result = run(reader, planned);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->counters, (RunCounters{.added = 1, .duplicates = 1}));
    EXPECT_EQ(clip_of("copied before")->source, "Terminal") << "the stored clip is left as it was";
}

// Equal items become one candidate even though their times differ by a second, and the other goes
// into repeats. The report and the run both add repeats to their duplicates, so 1 added and 1
// duplicate account for the two items.
TEST_F(Importing, RepeatsWithinPastyCountAsDuplicates) {
    pasty.add_text_item("same", {.created = kDayBefore});
    pasty.add_text_item("same", {.created = kDayBefore + 1});
    auto reader = opened();
    Plan planned = plan(reader);
    EXPECT_EQ(planned.candidates.size(), 1u);
    EXPECT_EQ(planned.repeats, 1u);
    auto report = check_limits(planned, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->duplicates, 1u);
    auto result = run(reader, planned);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->counters, (RunCounters{.added = 1, .duplicates = 1}));
}

TEST_F(Importing, PicturesAreStoredWholeAndHashedAsACopyOfThemWouldBe) {
    Bytes png(5'000'000);
    // Multiplying by 7 alone repeats every 256 bytes and would make all 4096-byte blocks equal.
    // Adding i / 4096 shifts each block against its neighbour, so a block read twice or in the
    // wrong order changes the payload.
    for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    Bytes jpeg(300'000, 0xD8);
    auto item = pasty.add_item({.created = kDayBefore, .title = "Holiday"});
    pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_text("beach"));
    // The PNG lies in a file of its own and the JPEG inside the database, so one clip draws on
    // both kinds of storage.
    pasty.add_content(item, "public.png", pasty.add_external(uuid(1), png));
    pasty.add_content(item, "public.jpeg", PastyFolder::inline_value(jpeg));

    auto result = import();
    ASSERT_EQ(result.counters, (RunCounters{.added = 1}));
    auto record = clip_of("beach");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, "image");
    EXPECT_EQ(record->title, "Holiday");

    // Both pictures are expected ahead of the text, although the text was added to the item first.
    ClipContent whole{
        ClipItem{{{"public.png", png}, {"public.jpeg", jpeg}, {"public.utf8-plain-text", to_bytes("beach")}}}};
    auto payload = store::read_payload(*history, record->id);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(*payload == whole);
    // The reference figures come from build_clip over the whole content in memory. However the
    // import reads its pictures, it must reach the same hash, cost and payload size, or a later
    // copy would be stored as a second clip.
    auto built = clip::build_clip(whole, "Holiday", 5);
    ASSERT_TRUE(built);
    auto details = store::read_clip_details(*history, record->id);
    ASSERT_TRUE(details && *details);
    EXPECT_EQ((*details)->hash, built->hash) << "a later copy of the same picture is the same clip";
    EXPECT_EQ((*details)->cost, static_cast<std::int64_t>(built->cost));
    EXPECT_EQ(record->bytes, static_cast<std::int64_t>(built->payload.size()));
    EXPECT_EQ(store::read_thumbnail(*history, record->id).value_or(Bytes{}), to_bytes("thumb"));
    // The first picture is shown, from its own file; once for planning, once for the run.
    ASSERT_EQ(thumbnailed.size(), 2u);
    // The reader hands out a resolved path, so the folder is made canonical here too; otherwise
    // the comparison would fail where it is reached through a symbolic link.
    EXPECT_EQ(thumbnailed[0], std::filesystem::canonical(pasty.external_folder()) / uuid(1));
}

TEST_F(Importing, APictureInTheDatabaseIsShownFromATemporaryCopy) {
    Bytes tiff(200'000, 0x4D);
    auto image = pasty.add_image(PastyFolder::inline_value(tiff));
    auto item = pasty.add_item({.created = kDayBefore});
    pasty.add_content(item, "com.apple.icns", std::nullopt, image);
    std::vector<Bytes> seen;
    // The bytes are read during the call because the copy is gone once the import ends. Returning
    // nothing also shows that a picture without a thumbnail is still added.
    thumbnailer = [&](const std::filesystem::path& picture) -> std::optional<Bytes> {
        std::ifstream in(picture, std::ios::binary);
        seen.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return std::nullopt;
    };
    EXPECT_EQ(import().counters, (RunCounters{.added = 1}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], tiff);
    EXPECT_TRUE(std::filesystem::is_empty(scratch()));
}

TEST_F(Importing, AClipOverThePerClipLimitIsSkipped) {
    set_preferences([](store::Preferences& p) { p.item_limit_mib = 1; });
    // One MiB is 1,048,576 bytes, so this picture is a single byte over the limit and the next one
    // exactly at it. Only the first may be refused.
    auto big = pasty.add_item({.created = kDayBefore});
    pasty.add_content(big, "public.png", pasty.add_external(uuid(1), Bytes(1'048'577, 1)));
    auto fits = pasty.add_item({.created = kDayBefore});
    pasty.add_content(fits, "public.png", pasty.add_external(uuid(2), Bytes(1'048'576, 2)));

    auto reader = opened();
    Plan planned = plan(reader);
    auto report = check_limits(planned, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->photos_over_limit, 1u);
    EXPECT_EQ(report->largest_photo, 1'048'577u);
    // One byte more than 1 MiB leads to the next step, 8. The report only suggests it: the run
    // below still works with 1 MiB and counts the clip in over_limits.
    EXPECT_EQ(report->suggested.item_limit_mib, 8u);
    auto result = run(reader, planned);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->counters, (RunCounters{.added = 1, .over_limits = 1}));
}

TEST_F(Importing, OldUnpinnedItemsAreSkippedByRetentionAndPinnedOnesKept) {
    auto work = pasty.add_space("A", "Projects", 1);
    // Source times are in seconds, so a day is 86,400 here. The items end up 101 days before kNow,
    // which the default retention does not keep unless they are in a space.
    double long_ago = kDayBefore - 100 * 86'400.0;
    pasty.add_text_item("old", {.created = long_ago});
    pasty.add_text_item("old but pinned", {.created = long_ago, .space = work});
    EXPECT_EQ(import().counters, (RunCounters{.added = 1, .over_limits = 1, .spaces_added = 1}));
    EXPECT_TRUE(clip_of("old but pinned"));
}

TEST_F(Importing, IgnoredApplicationsAndMarkedCopiesCountUnderPrivacy) {
    auto vault = pasty.add_app("Vault", "org.keepassxc.keepassxc");
    pasty.add_text_item("password", {.created = kDayBefore, .app = vault});
    auto marked = pasty.add_text_item("concealed", {.created = kDayBefore});
    // The marker has no value; its presence is enough to count the item under privacy, even beside
    // ordinary text.
    pasty.add_content(marked, "org.nspasteboard.TransientType", std::nullopt);
    pasty.add_text_item("plain", {.created = kDayBefore});
    auto unknown = pasty.add_item({.created = kDayBefore});
    // With no other content than this type the item has nothing to import, and it is counted as
    // damaged rather than private.
    pasty.add_content(unknown, "com.example.private", PastyFolder::inline_text("?"));

    auto reader = opened();
    Plan planned = plan(reader);
    EXPECT_EQ(planned.privacy, 2u);
    EXPECT_EQ(planned.damaged, 1u);
    auto result = run(reader, planned);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->counters, (RunCounters{.added = 1, .privacy = 2, .damaged = 1}));
}

TEST_F(Importing, APictureThatChangedSincePlanningIsDamaged) {
    for (int n : {1, 2, 3}) {
        auto item = pasty.add_item({.created = kDayBefore + n});
        pasty.add_content(item, "public.png",
                          pasty.add_external(uuid(n), Bytes(100'000, static_cast<std::uint8_t>(n))));
    }
    auto reader = opened();
    Plan planned = plan(reader);
    ASSERT_EQ(planned.candidates.size(), 3u);
    // The same length with other bytes, and another length.
    std::ofstream(pasty.external_folder() / uuid(1), std::ios::binary) << std::string(100'000, 'x');
    // The byte value is the one the file already had, so only the length differs, 99,999 against
    // 100,000. Both streams are temporaries that close at the end of their statement, so the new
    // bytes are in place before the run reads them.
    std::ofstream(pasty.external_folder() / uuid(2), std::ios::binary) << std::string(99'999, '\2');
    auto result = run(reader, planned);
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(result->counters, (RunCounters{.added = 1, .damaged = 2}));
    EXPECT_EQ(count("SELECT count(*) FROM content"), 1) << "nothing of the changed ones stays";
}

TEST_F(Importing, AStopInTheMiddleKeepsWhatWasSavedAndTheNextImportCompletesIt) {
    for (int n = 0; n < 10; ++n) {
        auto item = pasty.add_item({.created = kDayBefore - n});
        pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_text("picture " + std::to_string(n)));
        pasty.add_content(item, "public.png",
                          pasty.add_external(uuid(n), Bytes(200'000, static_cast<std::uint8_t>(n))));
    }
    {
        auto reader = opened();
        Plan planned = plan(reader);
        // Stop is pressed while the run's fifth picture is being read.
        thumbnailed.clear();
        // Planning has logged pictures too, so the log is emptied first and the hook counts only
        // those of the run. At size 5 the fifth item is still in progress and is dropped, which
        // leaves four saved and processed at 4.
        on_thumbnail = [&] {
            if (thumbnailed.size() == 5) progress.stop = true;
        };
        auto result = run(reader, planned);
        ASSERT_TRUE(result) << result.error().chain();
        EXPECT_TRUE(result->stopped);
        EXPECT_EQ(result->counters, (RunCounters{.added = 4}));
        EXPECT_EQ(progress.processed.load(), 4u);
    }
    EXPECT_EQ(count("SELECT count(*) FROM clips"), 4);
    // One content row for each saved clip: the interrupted fifth item leaves no picture behind.
    EXPECT_EQ(count("SELECT count(*) FROM content"), 4);

    on_thumbnail = nullptr;
    // The flag belongs to the fixture and would still be set when the next run begins.
    progress.stop = false;
    auto result = import();
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.counters, (RunCounters{.added = 6, .duplicates = 4}));
    EXPECT_EQ(count("SELECT count(*) FROM clips"), 10);
    EXPECT_EQ(count("SELECT count(DISTINCT preview) FROM clips"), 10);
}

TEST_F(Importing, ASpaceNameTooLongIsCutAtACharacterAndItsItemsComeOver) {
    // 2,049 two-byte characters: 4,098 bytes, cut to the 2,048 that fit in 4,096.
    std::string name;
    for (int i = 0; i < 2049; ++i) name += "ж";
    auto space = pasty.add_space("A", name, 1);
    pasty.add_text_item("one", {.created = kDayBefore, .space = space});
    pasty.add_text_item("two", {.created = kDayBefore});
    EXPECT_EQ(import().counters, (RunCounters{.added = 2, .spaces_added = 1}));
    // substr counts bytes, so this is the name of 2,048 characters. The letter contains no quote,
    // which lets the name be joined into the SQL text as it is.
    EXPECT_EQ(count("SELECT count(*) FROM spaces WHERE name = '" + name.substr(0, 4096) + "'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM clips WHERE space IS NOT NULL"), 1);
    // The long name is cut the same way again and matches the stored space, so no second space
    // appears.
    EXPECT_EQ(import().counters, (RunCounters{.duplicates = 2})) << "importing again resumes";
}

// At two bytes each, 2,048 characters fill the limit exactly. No item refers to the space, and it
// is added all the same.
TEST_F(Importing, ASpaceNameOf4096BytesAndAnyLengthInCharactersIsKept) {
    std::string name;
    while (name.size() + 2 <= 4096) name += "ж";
    pasty.add_space("A", name, 1);
    EXPECT_EQ(import().counters, (RunCounters{.spaces_added = 1}));
}

TEST_F(Importing, StoppingWhilePlanningEndsAfterTheItemInProgress) {
    for (int n = 0; n < 4; ++n) {
        auto item = pasty.add_item({.created = kDayBefore - n});
        pasty.add_content(item, "public.png", pasty.add_external(uuid(n), Bytes(1000, static_cast<std::uint8_t>(n))));
    }
    auto reader = opened();
    auto preferences = store::load_preferences(*history);
    ASSERT_TRUE(preferences);
    on_thumbnail = [&] {
        if (thumbnailed.size() == 2) progress.stop = true;
    };
    // Called directly because the plan() helper keeps its own Progress, which the hook cannot
    // stop, and expects all items to be processed.
    auto planned = plan_import(reader, *preferences, progress, thumbnailer);
    ASSERT_TRUE(planned);
    // Stopping is a successful result with stopped set, not an error, and the plan is shorter than
    // the four items.
    EXPECT_TRUE(planned->stopped);
    EXPECT_LT(planned->candidates.size(), 4u);
}

}  // namespace
}  // namespace quill::imports
