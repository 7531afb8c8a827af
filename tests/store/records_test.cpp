/*
 * Each test plants a clip through the fixture, calls the record functions on it and compares the
 * result, going to raw SQL for what those functions do not return. The calls tell three outcomes
 * apart: an error, a success that found nothing, and a success with a value, so many checks test
 * the result first and what it holds second. The renaming tests share one clip that already has a
 * title.
 */
#include <gtest/gtest.h>

#include "store/history_fixture.h"
#include "store/records.h"

namespace quill::store {
namespace {

class Records : public test::HistoryTest {};

TEST_F(Records, ReadsTheRecordPayloadThumbnailAndRecognisedText) {
    auto id = plant({.time = 1234, .space = 2, .text = "hello"});
    // Different values per column, so a reader that mixed up two columns would fail the comparison
    // below.
    ASSERT_TRUE(
        history().exec("UPDATE clips SET title = 'T', preview_kind = 'image', web_host = 'h:1', "
                       "bundle = 'org.app', ocr = 'seen' WHERE id = " +
                       std::to_string(id)));
    auto record = read_clip(history(), id);
    ASSERT_TRUE(record && *record);
    EXPECT_EQ(**record, (ClipRecord{.id = id,
                                    .kind = "text",
                                    .preview = "hello",
                                    .title = "T",
                                    .source = "App",
                                    .time = 1234,
                                    .space = 2,
                                    .bytes = 10,
                                    .preview_kind = "image",
                                    .web_host = "h:1",
                                    .bundle = "org.app"}));

    auto payload = read_payload(history(), id);
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, (ClipContent{ClipItem{{{"public.utf8-plain-text", to_bytes("hello")}}}}));
    EXPECT_EQ(read_thumbnail(history(), id), (Bytes{1, 2}));
    EXPECT_EQ(read_recognized_text(history(), id), "seen");
    EXPECT_EQ(total_cost(history()), 1000);
}

TEST_F(Records, ADeletedClipReadsAsNothingAndItsDataAsNoRows) {
    auto id = plant({});
    auto deleted = delete_clip(history(), id);
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(*deleted);
    // The content row goes together with its clip.
    EXPECT_EQ(value("SELECT count(*) FROM content"), 0);

    auto record = read_clip(history(), id);
    // A missing clip is a successful read that holds nothing, while its payload, thumbnail and
    // recognised text are errors.
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, std::nullopt);
    auto payload = read_payload(history(), id);
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().message(), "no rows");
    EXPECT_FALSE(read_thumbnail(history(), id));
    EXPECT_FALSE(read_recognized_text(history(), id));
    // Deleting again succeeds with false, so callers can tell "already gone" from a failure.
    EXPECT_EQ(delete_clip(history(), id), false);
    EXPECT_EQ(total_cost(history()), 0);
}

TEST_F(Records, UndecodablePayloadIsAnErrorAndTheRowStays) {
    auto id = plant({});
    ASSERT_TRUE(history().exec("UPDATE content SET payload = x'05' WHERE id = " + std::to_string(id)));
    EXPECT_FALSE(read_payload(history(), id));
    // The one damaged byte is still there: a failed read does not clean up the row.
    EXPECT_EQ(value("SELECT length(payload) FROM content"), 1);
}

TEST_F(Records, ExistenceChecks) {
    auto id = plant({});
    auto hash = history().prepare("SELECT hash FROM clips");
    ASSERT_TRUE(hash && hash->step().value_or(false));
    Bytes stored = hash->blob(0);

    EXPECT_EQ(clip_exists(history(), id), true);
    EXPECT_EQ(clip_exists(history(), id + 1), false);
    EXPECT_EQ(content_exists(history(), id), true);
    EXPECT_EQ(hash_exists(history(), stored), true);
    Bytes other(32, 0);
    EXPECT_EQ(hash_exists(history(), other), false);

    // With only the content row gone, the two checks must disagree, which shows that each looks at
    // its own table.
    ASSERT_TRUE(history().exec("DELETE FROM content"));
    EXPECT_EQ(clip_exists(history(), id), true);
    EXPECT_EQ(content_exists(history(), id), false);
}

// Counts pieces, not bytes: 128 times "й" is 256 bytes.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Starts every test with the title "Old", so a removed title can be told from one that was never
// set.
class Renaming : public test::HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        id = plant({});
        ASSERT_TRUE(rename_clip(history(), id, "Old"));
    }
    std::string title() { return read_clip(history(), id).value().value().title; }
    // Gives "?" when the query fails or finds no row, since an empty string is a valid folded
    // title here.
    std::string folded() {
        auto statement = history().prepare("SELECT folded_title FROM clips WHERE id = " + std::to_string(id));
        return statement && statement->step().value_or(false) ? statement->text(0) : "?";
    }
    std::int64_t id = 0;
};

TEST_F(Renaming, TrimsAndFoldsTheTitleWithoutChangingTheCost) {
    ASSERT_EQ(rename_clip(history(), id, "  Ünïcode ΣΑΣ \t"), true);
    EXPECT_EQ(title(), "Ünïcode ΣΑΣ");
    // Folding depends on position: the sigma that ends the word becomes ς, the one that starts it
    // σ.
    EXPECT_EQ(folded(), "ünïcode σας");
    EXPECT_EQ(value("SELECT cost FROM clips"), 1000);
}

TEST_F(Renaming, CountsCharactersAsEnteredUpTo128) {
    // Two-byte characters: the limit is on characters, not bytes.
    std::string longest = repeat("й", 128);
    ASSERT_EQ(rename_clip(history(), id, longest), true);
    EXPECT_EQ(title(), longest);

    // Each has 129 characters before trimming: 128 + 1, 129, and 2 + 127. Trimmed, the first and
    // last would fit, so the count comes before the trim.
    for (const std::string& refused : {repeat("й", 128) + " ", repeat("a", 129), "  " + repeat("a", 127)}) {
        auto renamed = rename_clip(history(), id, refused);
        ASSERT_FALSE(renamed) << refused;
        EXPECT_EQ(renamed.error().message(), "Use up to 128 characters.");
        EXPECT_EQ(title(), longest);
    }
}

TEST_F(Renaming, BlanksRemoveTheTitle) {
    // Blanks trim to nothing, which counts as a successful removal and clears the folded title
    // too.
    ASSERT_EQ(rename_clip(history(), id, "  "), true);
    EXPECT_EQ(title(), "");
    EXPECT_EQ(folded(), "");
}

TEST_F(Renaming, AMissingClipIsReported) { EXPECT_EQ(rename_clip(history(), id + 7, "x"), false); }

}  // namespace
}  // namespace quill::store
