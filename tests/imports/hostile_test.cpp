// Pasty histories made to hurt: each is refused with one of the written messages or its items
// count as unsupported or damaged, and nothing is ever written outside the history.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "imports/import_run.h"
#include "imports/pasty_test.h"
#include "imports/planning.h"
#include "imports/texts.h"
#include "store/database.h"
#include "store/preferences.h"
#include "platform/fake/stepped_time.h"

namespace quill::imports {
namespace {

using test::PastyFolder;

constexpr const char* kUuid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

// The function runs inside the test, on that test's own folder, so one case cannot disturb
// another.
struct HostileCase {
    const char* name;
    // Fills the folder; the items it adds should all end up damaged.
    std::function<void(PastyFolder&)> make;
    // Counts items, not contents: `OtherMarkers` puts six bad contents into one item and still
    // expects one.
    std::uint64_t damaged = 1;
};

std::string key(std::int64_t value) { return std::to_string(value); }

const HostileCase kCases[] = {
    {"HugeType",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         // Sixteen million zeros follow an accepted name, so a comparison of the beginning alone
         // would accept it. The data is a valid inline "A", which leaves the type as the only
         // thing wrong.
         p.exec("INSERT INTO ZPASTEBOARDITEMCONTENT (ZITEM, ZTYPE, ZDATA) VALUES (" + key(item) +
                ", 'public.utf8-plain-text' || hex(zeroblob(8000000)), x'0141')");
     }},
    {"TypeThatIsABlob",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         // The bytes spell an accepted type, but they are stored as a blob, and a type has to be
         // stored as text.
         p.exec("INSERT INTO ZPASTEBOARDITEMCONTENT (ZITEM, ZTYPE, ZDATA) VALUES (" + key(item) +
                ", CAST('public.utf8-plain-text' AS BLOB), x'0141')");
     }},
    {"DataThatIsText",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         p.exec("INSERT INTO ZPASTEBOARDITEMCONTENT (ZITEM, ZTYPE, ZDATA) VALUES (" + key(item) +
                ", 'public.png', 'not a blob')");
     }},
    {"DataThatIsARealNumber",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         p.exec("INSERT INTO ZPASTEBOARDITEMCONTENT (ZITEM, ZTYPE, ZDATA) VALUES (" + key(item) +
                ", 'public.utf8-plain-text', 1.5)");
     }},
    {"OtherMarkers",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         // Neighbours of the accepted markers and both sides of the sign bit, 127 and 128, where a
         // signed byte would turn negative.
         for (int marker : {0, 3, 4, 127, 128, 255})
             p.add_content(item, "public.utf8-plain-text", Bytes{static_cast<std::uint8_t>(marker), 'x'});
     }},
    {"ReferenceWithASlash",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         // Joined to the external folder as they stand, this name and the climbing one in the next
         // case would lead somewhere other than to a file directly inside it.
         p.add_content(item, "public.utf8-plain-text",
                       PastyFolder::external_value("0A1B2C3D-4E5F-6789-ABCD/EF01234567"));
     }},
    {"ReferenceClimbingOut",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         p.add_content(item, "public.utf8-plain-text",
                       PastyFolder::external_value("../../../../../../../../etc/passw"));
     }},
    {"ExternalFileIsALink",
     [](PastyFolder& p) {
         // Adds an unrelated file first, so that the external folder exists when the link is made
         // in it.
         p.add_external("00000000-0000-0000-0000-000000000000", to_bytes("x"));
         // Following the link would bring a file from outside the history into the clip.
         std::filesystem::create_symlink("/etc/passwd", p.external_folder() / kUuid);
         auto item = p.add_item({});
         p.add_content(item, "public.utf8-plain-text", PastyFolder::external_value(kUuid));
     }},
    {"ExternalFileIsAPipe",
     [](PastyFolder& p) {
         // Again only there to create the folder. Opening a pipe for reading normally waits for a
         // writer, and none comes here, so a plain open would hang the import instead of failing.
         p.add_external("00000000-0000-0000-0000-000000000000", to_bytes("x"));
         ::mkfifo((p.external_folder() / kUuid).c_str(), 0600);
         auto item = p.add_item({});
         p.add_content(item, "public.png", PastyFolder::external_value(kUuid));
     }},
    {"ExternalFileIsAFolder",
     [](PastyFolder& p) {
         // Creates the parent folders as well, so no other external file is needed first.
         std::filesystem::create_directories(p.external_folder() / kUuid);
         auto item = p.add_item({});
         p.add_content(item, "public.png", PastyFolder::external_value(kUuid));
     }},
    {"ExternalDataFolderIsAFile",
     [](PastyFolder& p) {
         // Only the parent is made as a folder; the next line puts an ordinary file where the
         // external folder belongs, so no path below it can be opened.
         std::filesystem::create_directories(p.path() / ".Pasta_SUPPORT");
         std::ofstream(p.external_folder()) << "x";
         auto item = p.add_item({});
         p.add_content(item, "public.png", PastyFolder::external_value(kUuid));
     }},
    {"ImageRowMissing",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         // No image row has the key 999. The content has no data and its type is not accepted, so
         // that row would have been the only source.
         p.add_content(item, "com.apple.icns", std::nullopt, 999);
     }},
    {"KeysOfTheWrongType",
     [](PastyFolder& p) {
         // SQLite allows the negative key, so this row counts as an item. Its space, its
         // application and the image of its content hold values that are no keys.
         p.exec("INSERT INTO ZPASTEBOARDITEM (Z_PK, ZCREATEDAT, ZSPACE, ZAPPLICATION) VALUES (-5, 1.0, 'x', x'00')");
         p.exec(
             "INSERT INTO ZPASTEBOARDITEMCONTENT (ZITEM, ZTYPE, ZDATA, ZIMAGE) VALUES (-5, 'public.tiff', NULL, 'x')");
     }},
    {"TimeBeyondAnyDate", [](PastyFolder& p) { p.add_text_item("x", {.created = 1e19}); }},
    {"TimeThatIsText",
     [](PastyFolder& p) {
         // The item is sound when added; only its time is spoiled afterwards, so the time alone
         // has to cause the rejection.
         auto item = p.add_text_item("x");
         p.exec("UPDATE ZPASTEBOARDITEM SET ZCREATEDAT = 'soon' WHERE Z_PK = " + key(item));
     }},
    {"TooManyContents",
     [](PastyFolder& p) {
         // A single recursive statement makes 5000 valid contents, far more than the 128 an item
         // may have, without 5000 separate inserts.
         auto item = p.add_item({});
         p.exec(
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
             "INSERT INTO ZPASTEBOARDITEMCONTENT (ZITEM, ZTYPE, ZDATA) SELECT " +
             key(item) + ", 'public.utf8-plain-text', x'0178' FROM n");
     }},
    {"FileListThatIsNotAList",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         // These bytes are neither XML nor the beginning of a binary property list.
         p.add_content(item, "NSFilenamesPboardType", PastyFolder::inline_value(Bytes(1000, 0xFF)));
     }},
    {"BinaryFileListOfNumbers",
     [](PastyFolder& p) {
         auto item = p.add_item({});
         // bplist00 with an array holding the integer 1.
         Bytes plist{'b', 'p', 'l', 'i', 's',  't',  '0', '0', 0xA1, 0x01, 0x10, 0x01, 0x08, 0x0A, 0, 0,
                     0,   0,   0,   0,   0x01, 0x01, 0,   0,   0,    0,    0,    0,    0,    0,    0, 2,
                     0,   0,   0,   0,   0,    0,    0,   0,   0,    0,    0,    0,    0,    0,    0, 0x0C};
         p.add_content(item, "NSFilenamesPboardType", PastyFolder::inline_value(plist));
     }},
    {"TriggerNamedLikeATable",
     [](PastyFolder& p) {
         // SQLite lists tables and triggers in the same schema table, so a search there by name
         // alone could find this trigger in place of the table.
         p.exec("CREATE TRIGGER ZPASTEBOARDITEM AFTER INSERT ON ZSPACE BEGIN DELETE FROM ZPASTEBOARDITEM; END");
         // Fires on any update of an item, so an import that wrote to the history would also lose
         // its applications.
         p.exec("CREATE TRIGGER wipe AFTER UPDATE ON ZPASTEBOARDITEM BEGIN DELETE FROM ZAPPLICATION; END");
         // This item has to come through, while the one after it, with the marker 9, is the single
         // damaged item expected.
         p.add_text_item("kept");
         auto item = p.add_item({});
         p.add_content(item, "public.png", Bytes{9});
     }},
};

// Adds the target of the import, a history of its own under `dir / "data"`, apart from the `pasty`
// folder that is read.
class Hostile : public test::PastyTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    Hostile() {
        auto opened = store::open_history(dir / "data");
        EXPECT_TRUE(opened);
        history.emplace(std::move(*opened));
    }
    std::optional<store::Connection> history;
};

TEST_P(Hostile, CountsAsDamagedAndWritesNothingOutsideTheHistory) {
    GetParam().make(pasty);
    // Closed before the listing is taken, so that later differences come from the import and not
    // from the fixture's own connection.
    pasty.close();
    std::string before = test::folder_listing(pasty.path());
    {
        // The reader lives only within this block, so it is gone before the folder is compared and
        // the scratch folder is checked.
        auto reader = open();
        ASSERT_TRUE(reader) << reader.error().chain();
        auto preferences = store::load_preferences(*history);
        ASSERT_TRUE(preferences);
        Progress progress;
        // Gives no thumbnail for any picture, so the counts do not depend on decoding one.
        Thumbnailer thumbnailer = [](const std::filesystem::path&) { return std::optional<Bytes>(); };
        auto plan = plan_import(*reader, *preferences, progress, thumbnailer);
        ASSERT_TRUE(plan) << plan.error().chain();
        EXPECT_EQ(plan->damaged, GetParam().damaged);
        // Each item of the history has to land in exactly one of these four counts; an item
        // dropped silently or counted twice breaks the sum.
        EXPECT_EQ(plan->candidates.size() + plan->damaged + plan->privacy + plan->repeats, reader->item_count());

        platform::fake::SteppedTime clock;
        // Just after the fixtures' items, so that retention keeps them.
        clock.set_now_ms(static_cast<std::int64_t>((700'000'000.0 + kCoreDataEpoch) * 1000) + 1000);
        Progress run_progress;
        auto run = run_import(*reader, *history, *plan, run_progress, thumbnailer, clock);
        ASSERT_TRUE(run) << run.error().chain();
        // The run has to find the same damage as the plan, and below it has to add every candidate
        // that the plan promised.
        EXPECT_EQ(run->counters.damaged, GetParam().damaged);
        EXPECT_EQ(run->counters.added, plan->candidates.size());
    }
    // Reading must not change the folder, not even by leaving a helper file of the database
    // behind.
    EXPECT_EQ(test::folder_listing(pasty.path()), before);
    EXPECT_TRUE(std::filesystem::is_empty(scratch()));
}

INSTANTIATE_TEST_SUITE_P(Hostile, Hostile, ::testing::ValuesIn(kCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(Hostile, DamagedPagesGiveAWrittenMessageOrDamagedItems) {
    // The loop below refers to these items by the keys 1 to 20 and gives each of them two large
    // contents, about 800,000 bytes in all.
    for (int i = 0; i < 20; ++i) pasty.add_text_item("item " + std::to_string(i));
    // Content rows far larger than the items, so that most damage lands in them.
    for (int i = 0; i < 40; ++i)
        pasty.add_content(1 + i % 20, "public.html", PastyFolder::inline_value(Bytes(20'000, 'h')));
    pasty.close();
    auto size = std::filesystem::file_size(pasty.database());
    // The undamaged copy from which every round starts, so that damage does not add up from one
    // offset to the next.
    std::filesystem::copy_file(pasty.database(), dir / "whole.sqlite");
    int opened = 0;
    int planned = 0;
    std::uint64_t damaged = 0;
    for (double at : {0.05, 0.2, 0.4, 0.6, 0.8, 0.95}) {
        std::filesystem::copy_file(dir / "whole.sqlite", pasty.database(),
                                   std::filesystem::copy_options::overwrite_existing);
        {
            // Opened for reading and writing, because writing alone would empty the file. The
            // block closes the stream, so the damage is on disk before the history is opened.
            std::fstream file(pasty.database(), std::ios::in | std::ios::out | std::ios::binary);
            // The offset is a share of the size. Even at 0.95 more than 4096 bytes follow, so the
            // write replaces content and does not lengthen the file.
            file.seekp(static_cast<std::streamoff>(size * at));
            file << std::string(4096, '\xA5');
        }
        auto reader = open();
        if (!reader) {
            std::string message = reader.error().message();
            EXPECT_TRUE(message == texts::kCannotOpenHistory.en || message == texts::kUnrecognizedFormat.en)
                << at << ": " << message;
            continue;
        }
        ++opened;
        auto preferences = store::load_preferences(*history);
        Progress progress;
        auto plan = plan_import(*reader, *preferences, progress, {});
        // Damage may also show only while the items are being read; a plan that fails is accepted
        // here and just not counted.
        if (!plan) continue;
        ++planned;
        damaged += plan->damaged;
        // Privacy is missing from the sum because the fixtures hold only plain text and HTML,
        // without a privacy marker.
        EXPECT_EQ(plan->candidates.size() + plan->damaged + plan->repeats, reader->item_count()) << at;
    }
    // Every round may end early through `continue`, so without these checks the test could pass
    // without having planned anything.
    EXPECT_GT(planned, 0);
    EXPECT_GT(damaged, 0u) << "some damage is confined to items";
    EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace quill::imports
