#include <gtest/gtest.h>

#include <limits>

#include "store/history_fixture.h"
#include "store/limits.h"
#include "store/records.h"

namespace quill::store {
namespace {

using Ids = std::vector<std::int64_t>;
constexpr std::int64_t kNow = 1'700'000'000'000;

Preferences limits(std::uint64_t clips, std::uint64_t mib, std::uint64_t days) {
    Preferences preferences;
    preferences.clip_limit = clips;
    preferences.history_limit_mib = mib;
    preferences.retention_days = days;
    return preferences;
}

class Pruning : public test::HistoryTest {};

TEST_F(Pruning, CountLimitKeepsPinnedClipsAndTheNewestUnpinnedOnes) {
    auto pinned = plant({.time = 1, .space = 1});
    auto oldest = plant({.time = 10});
    auto older = plant({.time = 20});
    // Same time: the higher identifier is the newer clip.
    auto newer = plant({.time = 30});
    auto newest = plant({.time = 30});
    ASSERT_TRUE(prune(history(), limits(3, 0, 0), kNow));
    EXPECT_EQ(ids(), (Ids{pinned, newer, newest}));
    EXPECT_EQ(value("SELECT count(*) FROM content"), 3) << "content rows go with their clips";
    (void)oldest;
    (void)older;
}

TEST_F(Pruning, SizeCapReachedInTheMiddleRemovesEveryOlderUnpinnedClip) {
    constexpr std::int64_t MiB = 1'048'576;
    auto pinned = plant({.time = 1, .cost = 4 * MiB, .space = 1});
    auto newest = plant({.time = 50, .cost = 2 * MiB});
    auto second = plant({.time = 40, .cost = 3 * MiB / 2});
    plant({.time = 30, .cost = MiB});
    // Small enough to fit on its own, but it comes after the clip that overflowed.
    plant({.time = 20, .cost = 100});
    ASSERT_TRUE(prune(history(), limits(0, 8, 0), kNow));
    EXPECT_EQ(ids(), (Ids{pinned, newest, second}));
}

TEST_F(Pruning, RetentionIsExactToTheMillisecondAndSparesPinnedClips) {
    auto pinned = plant({.time = 0, .space = 1});
    plant({.time = kNow - kDayMs - 1});
    auto boundary = plant({.time = kNow - kDayMs});
    ASSERT_TRUE(prune(history(), limits(0, 0, 1), kNow));
    EXPECT_EQ(ids(), (Ids{pinned, boundary}));
}

TEST_F(Pruning, AllLimitsZeroDeletesNothing) {
    plant({.time = 0, .cost = std::numeric_limits<std::int32_t>::max()});
    plant({.time = 1, .cost = std::numeric_limits<std::int32_t>::max()});
    ASSERT_TRUE(prune(history(), limits(0, 0, 0), kNow));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 2);
}

TEST_F(Pruning, PinnedClipsAloneOverTheCountCapKeepAllPinnedAndNoUnpinned) {
    auto a = plant({.time = 1, .space = 1});
    auto b = plant({.time = 2, .space = 2});
    auto c = plant({.time = 3, .space = 3});
    plant({.time = 100});
    ASSERT_TRUE(prune(history(), limits(2, 0, 0), kNow));
    EXPECT_EQ(ids(), (Ids{a, b, c}));
}

TEST_F(Pruning, LimitsTooLargeToCountMeanNoLimit) {
    plant({.time = 0});
    plant({.time = 5, .cost = std::numeric_limits<std::int32_t>::max()});
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    ASSERT_TRUE(prune(history(), limits(kMax, kSizeLimitNoCapMib, kMax), kNow));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 2);
}

TEST(RetentionCutoff, SaturatesInsteadOfWrapping) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(retention_cutoff(kNow, 1), kNow - kDayMs);
    EXPECT_EQ(retention_cutoff(kNow, std::numeric_limits<std::uint64_t>::max()), kNow - kMax);
    EXPECT_EQ(retention_cutoff(-1, std::numeric_limits<std::uint64_t>::max()), kMin);
    EXPECT_EQ(retention_cutoff(kMin + 5, 1), kMin);
}

class ClearAndStatistics : public test::HistoryTest {};

TEST_F(ClearAndStatistics, ClearingKeepsPinnedClipsWithTheirContent) {
    auto pinned = plant({.time = 1, .space = 2, .text = "kept"});
    plant({.time = 2});
    plant({.time = 3});
    auto removed = clear_history(history());
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, 2);
    EXPECT_EQ(ids(), (Ids{pinned}));
    auto payload = read_payload(history(), pinned);
    ASSERT_TRUE(payload);
    EXPECT_EQ(as_text((*payload)[0].representations[0].data), "kept");
}

TEST_F(ClearAndStatistics, StatisticsCountClipsFileSizeAndOldestTime) {
    auto empty = history_statistics(history());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->clips, 0);
    EXPECT_EQ(empty->oldest_time, std::nullopt);

    plant({.time = 700, .space = 1});
    plant({.time = 500});
    plant({.time = 900});
    auto stats = history_statistics(history());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->clips, 3);
    EXPECT_EQ(stats->oldest_time, 500);
    EXPECT_EQ(stats->file_bytes, value("PRAGMA page_count") * value("PRAGMA page_size"));
    EXPECT_GT(stats->file_bytes, 0);
}

}  // namespace
}  // namespace quill::store
