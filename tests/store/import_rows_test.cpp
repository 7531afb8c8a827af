/*
 * Checks the store side of an import: reading the hashes and total cost already stored, finding or
 * adding a space by its name, and saving a clip whose picture is read from a source. The streamed
 * tests describe one clip in two ways, once whole and once with an empty picture whose bytes the
 * source supplies. The whole form gives the expected hash and the values that the stored clip is
 * compared with.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "clip/clip_builder.h"
#include "clip/memory_source.h"
#include "clip/payload.h"
#include "store/history_fixture.h"
#include "store/import_rows.h"
#include "store/records.h"
#include "store/spaces.h"

namespace quill::store {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;

class ImportRows : public test::HistoryTest {};

TEST_F(ImportRows, StoredClipsGiveSortedHashesAndTheirTotalCost) {
    // 700 + 300 gives the total of 1000. The hashes are random, so the order of planting does not
    // sort them.
    plant({.cost = 700});
    plant({.cost = 300});
    auto stored = stored_clips(history());
    ASSERT_TRUE(stored) << stored.error().chain();
    EXPECT_EQ(stored->hashes.size(), 2u);
    EXPECT_TRUE(std::is_sorted(stored->hashes.begin(), stored->hashes.end()));
    EXPECT_EQ(stored->total_cost, 1000u);
    EXPECT_FALSE(stored->cost_overflow);
}

TEST_F(ImportRows, CostsBeyondSixtyFourBitsAreFlaggedAndShortHashesRefused) {
    // Two costs of INT64_MAX would still fit in an unsigned 64-bit sum, at 2^64 - 2; the third
    // goes past it.
    for (int i = 0; i < 3; ++i) plant({.cost = INT64_MAX});
    auto stored = stored_clips(history());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->cost_overflow);

    // One hash of the wrong length fails the whole call; the clip is not just passed over.
    ASSERT_TRUE(history().exec("UPDATE clips SET hash = x'0102' WHERE id = 1"));
    EXPECT_FALSE(stored_clips(history()));
}

TEST_F(ImportRows, ASpaceIsJoinedByItsNameOrAdded) {
    auto favourites = join_or_add_space(history(), kFavoritesName);
    ASSERT_TRUE(favourites);
    EXPECT_EQ(favourites->id, 1);
    EXPECT_FALSE(favourites->added);
    // Built-in spaces also by the names they are shown with, in either language.
    for (std::string_view shown : {"Favorites", "Work", "Personal", "Робочий"}) {
        auto joined = join_or_add_space(history(), shown);
        ASSERT_TRUE(joined);
        EXPECT_FALSE(joined->added) << shown;
    }
    EXPECT_EQ(join_or_add_space(history(), "Work")->id, join_or_add_space(history(), kWorkName)->id);

    std::string long_name(200, 'n');
    auto added = join_or_add_space(history(), long_name);
    ASSERT_TRUE(added) << added.error().chain();
    EXPECT_TRUE(added->added);
    auto again = join_or_add_space(history(), long_name);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, added->id);
    EXPECT_FALSE(again->added);
    EXPECT_TRUE(join_or_add_space(history(), "work")->added) << "names compare exactly";
    // Three built-in spaces, the long name and "work" make five; the joins added no rows.
    EXPECT_EQ(value("SELECT count(*) FROM spaces"), 5);
}

TEST_F(ImportRows, ARenamedBuiltInSpaceIsJoinedOnlyByItsNewName) {
    // Once space 2 has a new name, "Personal" matches no space and is added as another one.
    ASSERT_TRUE(rename_space(history(), 2, "Private"));
    EXPECT_EQ(join_or_add_space(history(), "Private")->id, 2);
    EXPECT_TRUE(join_or_add_space(history(), "Personal")->added);
}

class StreamedImport : public test::HistoryTest {
protected:
    // The pattern repeats every 251 bytes, which divides no power of two, so neighbouring blocks
    // of such a size start with different values and a repeated or swapped block changes the
    // picture.
    StreamedImport() : picture(300'000) {
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i % 251);
    }

    ClipContent whole() const {
        return {ClipItem{{{"public.png", picture}, {"public.utf8-plain-text", to_bytes("cat")}}}};
    }

    // The picture's representation stays empty, and the streamed part points to it as the first of
    // the first item. The source is passed on by pointer, so it must outlive the result.
    clip::StreamedContent streamed(clip::DataSource& source, std::uint64_t length) const {
        return {{ClipItem{{{"public.png", {}}, {"public.utf8-plain-text", to_bytes("cat")}}}},
                {{0, 0, length, &source}}};
    }

    // The hash is that of the whole clip, so a source that yields other bytes can be told apart.
    ImportDetails details() const {
        return {.time = kNow - 1000,
                .space = std::nullopt,
                .title = "Cat",
                .expected_hash = clip::build_clip(whole(), "Cat", 3).value().hash};
    }

    // The length announced is that of picture, even when the source holds fewer or more bytes.
    Result<SaveOutcome> save(clip::DataSource& source, const ImportDetails& import) {
        return save_streamed_import(history(), streamed(source, picture.size()), {"Pasty", "com.example"},
                                    to_bytes("thb"), kNow, import);
    }

    Bytes picture;
};

TEST_F(StreamedImport, StoresThePayloadAsTheWholeContentWouldBe) {
    test::MemorySource source(picture);
    auto outcome = save(source, details());
    ASSERT_TRUE(outcome) << outcome.error().chain();
    ASSERT_EQ(outcome->status, SaveStatus::Saved);
    auto payload = read_payload(history(), outcome->id);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(*payload == whole());
    auto built = clip::build_clip(whole(), "Cat", 3).value();
    auto stored = read_clip_details(history(), outcome->id).value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->hash, built.hash);
    EXPECT_EQ(stored->cost, static_cast<std::int64_t>(built.cost));
    auto record = read_clip(history(), outcome->id).value();
    EXPECT_EQ(record->bytes, static_cast<std::int64_t>(built.payload.size()));
    EXPECT_EQ(record->title, "Cat");
    EXPECT_EQ(record->kind, "image");
    EXPECT_EQ(read_thumbnail(history(), outcome->id).value(), to_bytes("thb"));

    // The same clip from a second source: a duplicate is reported as a status, not as an error.
    test::MemorySource again(picture);
    auto duplicate = save(again, details());
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->status, SaveStatus::Duplicate);
}

TEST_F(StreamedImport, ContentThatIsNotTheExpectedOneIsChangedAndLeavesNothing) {
    Bytes other = picture;
    // One flipped bit keeps the length, so only the content gives this one away. The other two
    // miss the announced length by one byte, below and above.
    other[123'456] ^= 1;
    Bytes shorter(picture.begin(), picture.end() - 1);
    Bytes longer = picture;
    longer.push_back(0);
    for (const Bytes* data : {&other, &shorter, &longer}) {
        test::MemorySource source(*data);
        auto outcome = save(source, details());
        ASSERT_TRUE(outcome) << outcome.error().chain();
        EXPECT_EQ(outcome->status, SaveStatus::Changed);
    }
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM content"), 0);
}

TEST_F(StreamedImport, AStoppedSourceFailsTheSaveAndLeavesNothing) {
    test::MemorySource source(picture);
    // The source gives out after two reads. Unlike changed content, this is an error and not a
    // status.
    source.reads_before_stop = 2;
    auto outcome = save(source, details());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code(), clip::kStreamStopped);
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
}

TEST_F(StreamedImport, APayloadSQLiteCannotHoldIsOverALimit) {
    // The picture's 300,000 bytes exceed the 100,000 that this connection now allows for a single
    // value.
    sqlite3_limit(history().handle(), SQLITE_LIMIT_LENGTH, 100'000);
    test::MemorySource source(picture);
    auto outcome = save(source, details());
    ASSERT_TRUE(outcome) << outcome.error().chain();
    EXPECT_EQ(outcome->status, SaveStatus::Limit);
}

}  // namespace
}  // namespace quill::store
