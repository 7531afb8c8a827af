/*
 * Tests pruning by count, size and age, then clearing and the statistics. The first tests plant
 * clips with chosen times, costs and spaces, prune them and compare the identifiers that are left.
 * A randomized test then holds prune against a slower windowed delete run on the same clips, and
 * compares the totals the history keeps with sums taken over the table. Another test lets those
 * totals go stale and expects them to be right after reopening.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "store/history_fixture.h"
#include "store/database.h"
#include "store/history_totals.h"
#include "store/limits.h"
#include "store/records.h"

namespace quill::store {
namespace {

using Ids = std::vector<std::int64_t>;
constexpr std::int64_t kNow = 1'700'000'000'000;

// Zero switches a limit off, so a test can try one limit with the other two out of play.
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
    // The pinned clip is the oldest but still takes one of the three places, which leaves two for
    // unpinned clips.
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
    // Pinned clips are counted first: 4 MiB, then 2 and 1.5 make 7.5 of the 8 MiB. The next clip
    // would bring the sum to 8.5, so it goes, and the older one with it.
    ASSERT_TRUE(prune(history(), limits(0, 8, 0), kNow));
    EXPECT_EQ(ids(), (Ids{pinned, newest, second}));
}

TEST_F(Pruning, RetentionIsExactToTheMillisecondAndSparesPinnedClips) {
    auto pinned = plant({.time = 0, .space = 1});
    // One millisecond past a day is removed, while the clip exactly a day old stays: the cutoff
    // itself still belongs to the time kept.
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
    // Three pinned clips already exceed the limit of two, so there is no place even for the newest
    // clip.
    plant({.time = 100});
    ASSERT_TRUE(prune(history(), limits(2, 0, 0), kNow));
    EXPECT_EQ(ids(), (Ids{a, b, c}));
}

TEST_F(Pruning, LimitsTooLargeToCountMeanNoLimit) {
    plant({.time = 0});
    plant({.time = 5, .cost = std::numeric_limits<std::int32_t>::max()});
    // A count of kMax does not fit in a signed 64-bit number, and kMax days do not fit once turned
    // into milliseconds. Neither may wrap round to a small limit that would delete these clips.
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    ASSERT_TRUE(prune(history(), limits(kMax, kSizeLimitNoCapMib, kMax), kNow));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 2);
}

// Pruning as it was first written: a count and a sum, then one windowed delete that sorts
// every clip.
Result<> windowed_prune(Connection& db, const Preferences& preferences, std::int64_t now) {
    // Stands for no limit in the comparisons below, as no signed 64-bit count or sum can exceed
    // it.
    constexpr auto kNoCap = std::numeric_limits<std::int64_t>::max();
    // Age comes first, so that clips removed here no longer use up the count and size limits.
    if (preferences.retention_days != 0) {
        auto aged = db.prepare("DELETE FROM clips WHERE space IS NULL AND time < ?1");
        if (!aged) return fail(aged.error());
        aged->bind(1, retention_cutoff(now, preferences.retention_days));
        if (auto done = aged->run(); !done) return done;
    }
    if (preferences.clip_limit == 0 && preferences.history_limit_mib == 0) return {};
    // Zero and numbers above INT64_MAX - 1 both become kNoCap, so the cast to a signed number
    // cannot overflow.
    std::int64_t max_count = preferences.clip_limit >= 1 && preferences.clip_limit <= kNoCap - 1
                                 ? static_cast<std::int64_t>(preferences.clip_limit)
                                 : kNoCap;
    // The range is checked before the multiplication: zero, and sizes from kSizeLimitNoCapMib
    // upwards, are taken as no limit.
    std::int64_t max_cost = preferences.history_limit_mib >= 1 && preferences.history_limit_mib < kSizeLimitNoCapMib
                                ? static_cast<std::int64_t>(preferences.history_limit_mib * kMib)
                                : kNoCap;
    auto count = db.query_int("SELECT count(*) FROM clips");
    if (!count) return fail(count.error());
    // The costs are summed only while the count is within its limit. With too many clips the
    // delete has to run whatever their size.
    if (*count <= max_count) {
        if (max_cost == kNoCap) return {};
        auto cost = db.query_int("SELECT coalesce(sum(cost), 0) FROM clips");
        if (!cost) return fail(cost.error());
        if (*cost <= max_cost) return {};
    }
    // space IS NULL is 0 for pinned clips, so they sort first and use up places and cost before
    // any unpinned clip; then come the newest, with the higher identifier first at equal times.
    // With a limit of 3, one pinned and four unpinned clips, the pinned one has position 1, the
    // unpinned ones at 2 and 3 stay, and those at 4 and 5 are deleted.
    auto windowed = db.prepare(R"sql(
        DELETE FROM clips WHERE id IN (
            SELECT id FROM (
                SELECT id, space, row_number() OVER newest AS position, sum(cost) OVER newest AS running_cost
                FROM clips
                WINDOW newest AS (ORDER BY space IS NULL, time DESC, id DESC
                                  ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW))
            WHERE space IS NULL AND (position > ?1 OR running_cost > ?2)))sql");
    if (!windowed) return fail(windowed.error());
    windowed->bind(1, max_count).bind(2, max_cost);
    return windowed->run();
}

// Random histories with pinned clips, equal times, clips of no cost, now and then a negative
// cost, under random limits: pruning removes what the windowed delete removes, and the totals
// it reads stay equal to the clips'.
TEST_F(Pruning, RemovesWhatTheWindowedDeleteRemoves) {
    constexpr std::int64_t MiB = 1'048'576;
    // The fixed seed makes a run repeatable, so the trial number in a failure message leads back
    // to its history.
    std::mt19937 random(23);
    for (int trial = 0; trial < 300; ++trial) {
        // One history serves all the trials, so the totals also have to follow this mass delete.
        ASSERT_TRUE(history().exec("DELETE FROM clips"));
        int count = static_cast<int>(random() % 60);
        // One trial in ten has a negative cost, which the windowed delete itself must handle.
        bool irregular = trial % 10 == 9;
        std::int64_t total = 0;
        {
            // One transaction around the inserts spares a commit for each clip.
            auto transaction = Transaction::begin(history());
            ASSERT_TRUE(transaction);
            for (int i = 0; i < count; ++i) {
                std::int64_t cost = random() % 5 == 0 ? 0 : static_cast<std::int64_t>(random() % (3 * MiB));
                // Whole quarters of a MiB, so that a total lands exactly on the size limit.
                if (trial % 2 == 0) cost = cost / (MiB / 4) * (MiB / 4);
                if (irregular && i == 0) cost = -cost;
                total += cost;
                std::optional<std::int64_t> space;
                if (random() % 4 == 0) space = 1 + static_cast<std::int64_t>(random() % 3);
                // Ages go from 0 to 3.9 days in tenths of a day. With a retention of one to three
                // days some clips fall exactly on the cutoff, and with only forty possible times
                // many are equal.
                plant({.time = kNow - static_cast<std::int64_t>(random() % 40) * kDayMs / 10, .cost = cost, .space = space});
            }
            ASSERT_TRUE(transaction->commit());
        }
        // Each limit is off in about a third of the trials; otherwise it may fall below, on or
        // above what the history holds. The added 3 also keeps the divisor positive: a single clip
        // of negative cost brings the total to just above -3 MiB, which divides to -2 and gives 1.
        Preferences preferences = limits(random() % 3 == 0 ? 0 : random() % (count + 5),
                                         random() % 3 == 0 ? 0 : 1 + random() % (total / MiB + 3),
                                         random() % 3 == 0 ? 0 : 1 + random() % 3);
        if (random() % 10 == 0) preferences.clip_limit = std::numeric_limits<std::uint64_t>::max();
        if (random() % 10 == 0) preferences.history_limit_mib = kSizeLimitNoCapMib;

        Ids expected;
        {
            auto transaction = Transaction::begin(history());
            ASSERT_TRUE(transaction);
            ASSERT_TRUE(windowed_prune(history(), preferences, kNow));
            // Read before the scope ends, as the rollback brings back the clips for prune to work
            // on.
            expected = ids();
            // Dropped uncommitted: rolled back.
        }
        auto transaction = Transaction::begin(history());
        ASSERT_TRUE(transaction);
        auto pruned = prune(history(), preferences, kNow);
        ASSERT_TRUE(pruned) << pruned.error().chain();
        ASSERT_TRUE(transaction->commit());
        EXPECT_EQ(ids(), expected) << "trial " << trial << ": " << count << " clips, limits " << preferences.clip_limit
                                   << " clips, " << preferences.history_limit_mib << " MiB, "
                                   << preferences.retention_days << " days";

        // Compared after each commit, so a difference shows in the trial that caused it.
        auto totals = read_history_totals(history());
        ASSERT_TRUE(totals);
        EXPECT_EQ(totals->clips, value("SELECT count(*) FROM clips"));
        EXPECT_EQ(totals->pinned_clips, value("SELECT count(space) FROM clips"));
        EXPECT_EQ(totals->cost, value("SELECT coalesce(sum(cost), 0) FROM clips"));
        EXPECT_EQ(totals->pinned_cost, value("SELECT coalesce(sum(cost), 0) FROM clips WHERE space IS NOT NULL"));
        EXPECT_EQ(totals->irregular_costs, value("SELECT count(*) FROM clips WHERE cost < 0"));
    }
}

// Totals kept by only some of their triggers are counted again when the history is opened.
TEST_F(Pruning, TotalsMissingATriggerAreCountedAgainWhenOpened) {
    plant({.time = 1, .cost = 10});
    plant({.time = 2, .cost = 20, .space = 1});
    // Without this trigger the next delete is not taken off the totals: they still stand at 2
    // clips and a cost of 30, while the table holds 1 clip with a cost of 20.
    ASSERT_TRUE(history().exec("DROP TRIGGER history_totals_delete"));
    ASSERT_TRUE(history().exec("DELETE FROM clips WHERE time = 1"));
    // Closes the connection first, as the recount belongs to opening the history.
    db.reset();
    auto reopened = open_history(dir.path());
    ASSERT_TRUE(reopened) << reopened.error().chain();
    db.emplace(std::move(*reopened));
    auto totals = read_history_totals(history());
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->clips, 1);
    EXPECT_EQ(totals->cost, 20);
    EXPECT_EQ(totals->pinned_clips, 1);
    EXPECT_EQ(totals->pinned_cost, 20);
    // The trigger must be back too, or the totals would go stale again with the next delete.
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_schema WHERE name = 'history_totals_delete'"), 1);
}

TEST(RetentionCutoff, SaturatesInsteadOfWrapping) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // A plain day is subtracted exactly. A retention too long for 64 bits of milliseconds counts
    // as kMax: from kNow the result still fits, and from -1 it is exactly kMin. From kMin + 5 even
    // one day does not fit, so the result stops at kMin.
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
    // Reading the payload shows that the content row was kept as well, not just the clip.
    auto payload = read_payload(history(), pinned);
    ASSERT_TRUE(payload);
    EXPECT_EQ(as_text((*payload)[0].representations[0].data), "kept");
}

TEST_F(ClearAndStatistics, StatisticsCountClipsFileSizeAndOldestTime) {
    auto empty = history_statistics(history());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->clips, 0);
    // An empty history has no oldest time; zero would be a time like any other.
    EXPECT_EQ(empty->oldest_time, std::nullopt);

    // Planted out of order, so the oldest clip is neither the first nor the last one.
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
