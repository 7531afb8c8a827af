// What a hostile or unlucky Pasty folder once did to the import: a torn store read as a
// success, clips dropped after raising the limits, a sparse store filling the disk, a long
// space name ending everything, a huge text value read whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "imports/import_run.h"
#include "imports/limit_check.h"
#include "imports/planning.h"
#include "imports/private_copy.h"
#include "pasty_test.h"
#include "store/database.h"
#include "store/preferences.h"
#include "platform/fake/stepped_time.h"

namespace quill::imports {
namespace {

namespace fs = std::filesystem;

constexpr double kDayBefore = 1'700'000'000.0 - kCoreDataEpoch - 86'400;

class PastyFaults : public test::PastyTest {
protected:
    PastyFaults() {
        auto opened = store::open_history(dir / "data");
        EXPECT_TRUE(opened) << opened.error().chain();
        history.emplace(std::move(*opened));
    }

    Plan plan(ImportSource& source) {
        auto preferences = store::load_preferences(*history);
        EXPECT_TRUE(preferences);
        auto planned = plan_import(source, *preferences, progress, thumbnailer);
        EXPECT_TRUE(planned) << planned.error().chain();
        return planned ? std::move(*planned) : Plan{};
    }

    RunCounters run(ImportSource& source, const Plan& planned) {
        progress.processed = 0;
        auto result = run_import(source, *history, planned, progress, thumbnailer, clock);
        EXPECT_TRUE(result) << result.error().chain();
        return result ? result->counters : RunCounters{};
    }

    platform::fake::SteppedTime clock;
    Progress progress;
    std::optional<store::Connection> history;
    Thumbnailer thumbnailer = [](const fs::path&) -> std::optional<Bytes> { return std::nullopt; };
};

// A writer killed in the middle of a transaction leaves the database torn and its journal hot.
TEST_F(PastyFaults, AHotJournalIsRolledBackInTheCopy) {
    pasty.add_text_item("committed one", {.created = kDayBefore});
    pasty.add_text_item("committed two", {.created = kDayBefore - 1});
    fs::path torn = dir / "Torn";
    fs::create_directories(torn);
    // A small cache spills the transaction's pages into the database file before it commits.
    pasty.exec("PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; BEGIN");
    for (int i = 0; i < 300; ++i)
        pasty.add_text_item(std::string(2000, static_cast<char>('a' + i % 26)), {.created = kDayBefore - 10 - i});
    pasty.exec("DELETE FROM ZPASTEBOARDITEMCONTENT WHERE Z_PK < 3");
    ASSERT_TRUE(fs::exists(pasty.database().string() + "-journal"));
    fs::copy_file(pasty.database(), torn / "Pasta.sqlite");
    fs::copy_file(pasty.database().string() + "-journal", torn / "Pasta.sqlite-journal");
    pasty.exec("ROLLBACK");
    std::string before = test::folder_listing(torn);

    auto reader = Reader::open(torn, scratch());
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_EQ(reader->item_count(), 2u) << "the last committed state";
    Plan planned = plan(*reader);
    EXPECT_EQ(run(*reader, planned), (RunCounters{.added = 2}));
    EXPECT_EQ(test::folder_listing(torn), before) << "rolled back in the copy, not in Pasty's folder";
}

// Planning left out a representation over the old per-clip limit; after the raise the run
// converts it in and must not take the changed hash for damage.
TEST_F(PastyFaults, IncreaseAndImportAddsEveryClip) {
    Bytes png(20 * 1'048'576, 0x42);
    png[0] = 0x89;
    auto picture = pasty.add_item({.created = kDayBefore});
    pasty.add_content(picture, "public.png", test::PastyFolder::inline_value(png));
    auto rich = pasty.add_item({.created = kDayBefore - 1});
    pasty.add_content(rich, "public.utf8-plain-text", test::PastyFolder::inline_text("plain"));
    pasty.add_content(rich, "public.html", test::PastyFolder::inline_value(Bytes(9 * 1'048'576, 'h')));
    pasty.close();

    auto reader = opened();
    Plan planned = plan(reader);
    auto report = check_limits(planned, *history, clock.now_ms());
    ASSERT_TRUE(report);
    ASSERT_FALSE(report->sufficient());
    auto raised = raise_limits(*history, *report);
    ASSERT_TRUE(raised);
    ASSERT_EQ(*raised, Raised::Raised);
    EXPECT_EQ(run(reader, planned), (RunCounters{.added = 2}));
}

TEST_F(PastyFaults, ASparseStoreIsCopiedWithItsHoles) {
    pasty.add_text_item("small", {.created = kDayBefore});
    pasty.close();
    // 2 GiB of length, a few pages of data: SQLite reads only the pages its header counts.
    fs::resize_file(pasty.database(), 2ull << 30);
    auto reader = opened();
    EXPECT_EQ(reader.item_count(), 1u);
    struct stat copied {};
    ASSERT_EQ(::stat((reader.scratch_folder() / "Pasta.sqlite").c_str(), &copied), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(copied.st_size), 2ull << 30);
    EXPECT_LT(static_cast<std::uint64_t>(copied.st_blocks) * 512, 16ull << 20) << "the holes stay holes";
}

TEST_F(PastyFaults, NoCopyIsStartedThatWouldNotFit) {
    Text said = not_enough_space(5ull << 30, 20ull << 20);
    EXPECT_EQ(said.en,
              "There is not enough free space for a private copy of the history: 5120 MiB needed, 20 MiB free.");
}

// A text where a blob belongs is refused by its type, before its length is asked (which
// would read all of it).
TEST_F(PastyFaults, ATextValueWhereDataBelongsIsDamagedWithoutBeingRead) {
    auto item = pasty.add_item({.created = kDayBefore});
    auto content = pasty.add_content(item, "public.utf8-plain-text", std::nullopt);
    pasty.exec("UPDATE ZPASTEBOARDITEMCONTENT SET ZDATA = CAST(zeroblob(4194304) AS TEXT) WHERE Z_PK = " +
               std::to_string(content));
    pasty.close();
    auto reader = opened();
    auto length = reader.blob_length({BlobColumn::ContentData, content});
    ASSERT_TRUE(length) << length.error().chain();
    EXPECT_EQ(*length, std::nullopt);
    Plan planned = plan(reader);
    EXPECT_EQ(planned.damaged, 1u);
}

TEST_F(PastyFaults, AnItemFromAroundThirtyThousandBcSuggestsNoRetention) {
    // Core Data seconds for about 29,000 BC.
    pasty.add_text_item("ancient", {.created = -31'700'000.0 * 29'000});
    pasty.close();
    auto reader = opened();
    Plan planned = plan(reader);
    auto report = check_limits(planned, *history, clock.now_ms());
    ASSERT_TRUE(report) << report.error().chain();
    EXPECT_EQ(report->suggested.retention_days, 0u) << "unlimited";
    ASSERT_TRUE(raise_limits(*history, *report));
    auto preferences = store::load_preferences(*history);
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->retention_days, 0u);
}

}  // namespace
}  // namespace quill::imports
