#include "store/limits.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "store/history_totals.h"

namespace quill::store {
namespace {

constexpr std::int64_t kNoCap = std::numeric_limits<std::int64_t>::max();

// Zero and anything from the signed maximum up both become `kNoCap`, so later comparisons stay
// signed and need no separate "unlimited" case. A limit of 500 stays 500.
std::int64_t count_cap(std::uint64_t clip_limit) {
    return clip_limit >= 1 && clip_limit <= static_cast<std::uint64_t>(kNoCap - 1)
               ? static_cast<std::int64_t>(clip_limit)
               : kNoCap;
}

// Below 2^43 MiB the product stays under 2^63, so neither the multiplication nor the cast can
// overflow. For example, 8 MiB gives 8,388,608 bytes.
std::int64_t size_cap(std::uint64_t history_limit_mib) {
    return history_limit_mib >= 1 && history_limit_mib < kSizeLimitNoCapMib
               ? static_cast<std::int64_t>(history_limit_mib * kMib)
               : kNoCap;
}

// Does not look at whether a row came, so `sql` must be a query that yields one even for an empty
// table, such as an aggregate without GROUP BY.
Result<std::int64_t> single_value(Connection& connection, std::string_view sql) {
    auto statement = connection.cached(sql);
    if (!statement) return fail(statement.error());
    auto row = (*statement)->step();
    if (!row) return fail(row.error());
    return (*statement)->int64(0);
}

}  // namespace

// With `now_ms` 1,000,000,000 and 7 days, the span is 604,800,000 and the cutoff 395,200,000.
std::int64_t retention_cutoff(std::int64_t now_ms, std::uint64_t retention_days) {
    std::int64_t span = kNoCap;
    // Compared by division before multiplying, so a huge day count keeps the longest span instead
    // of overflowing.
    if (retention_days <= static_cast<std::uint64_t>(kNoCap / kDayMs))
        span = static_cast<std::int64_t>(retention_days) * kDayMs;
    std::int64_t cutoff = 0;
    // No signed time is below the minimum, so on underflow the age delete matches nothing.
    if (__builtin_sub_overflow(now_ms, span, &cutoff)) return std::numeric_limits<std::int64_t>::min();
    return cutoff;
}

// The index holds only unpinned clips and carries `cost`, so the walk in `delete_oldest` reads
// everything it needs from it. That query uses INDEXED BY, which SQLite refuses to prepare when
// the index does not exist.
Result<> ensure_pruning_index(Connection& connection) {
    return create_index_once(
        connection, "unpinned_by_age",
        "CREATE INDEX IF NOT EXISTS unpinned_by_age ON clips (time, id, cost) WHERE space IS NULL");
}

namespace {

// Pinned clips lead the order, so they use up both limits before any unpinned clip;
// after them the newest clips that still fit survive. Sorts every clip.
Result<> windowed_delete(Connection& connection, std::int64_t max_count, std::int64_t max_cost) {
    // `space IS NULL` is 0 for pinned clips, which sorts them first; `id DESC` settles equal
    // times. With a pinned cost of 30, unpinned costs 50 and 40 (newest first) and a cap of 100,
    // the running costs are 30, 80 and 120, so just the last clip goes.
    auto windowed = connection.cached(R"sql(
        DELETE FROM clips WHERE id IN (
            SELECT id FROM (
                SELECT id, space,
                       row_number() OVER newest AS position,
                       sum(cost) OVER newest AS running_cost
                FROM clips
                WINDOW newest AS (ORDER BY space IS NULL, time DESC, id DESC
                                  ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)
            )
            WHERE space IS NULL AND (position > ?1 OR running_cost > ?2)
        ))sql");
    if (!windowed) return fail(windowed.error());
    (*windowed)->bind(1, max_count).bind(2, max_cost);
    return (*windowed)->run();
}

// The same clips as the windowed delete, found from the oldest end. With every cost a
// non-negative integer, the kept unpinned clips are the newest K, K the largest number within
// both caps; so the oldest are removed until the count fits and the remaining cost does too.
// Reads one clip more than it removes.
Result<> delete_oldest(Connection& connection, const HistoryTotals& totals, std::int64_t max_count,
                       std::int64_t max_cost) {
    // With 10 clips, 3 of them pinned, and a cap of 5, there are 7 unpinned, 2 may stay and 5 must
    // go. The clamp gives 0 when the pinned clips alone exceed the cap.
    std::int64_t unpinned = totals.clips - totals.pinned_clips;
    std::int64_t keep_by_count = std::clamp<std::int64_t>(max_count - totals.pinned_clips, 0, unpinned);
    std::int64_t over_count = unpinned - keep_by_count;
    // Both costs are read without a check, so the caller must come here only when the totals hold
    // them.
    std::int64_t remaining_cost = *totals.cost - *totals.pinned_cost;
    // The cost the unpinned clips may take beside the pinned ones; below zero none fits.
    std::int64_t room = max_cost - *totals.pinned_cost;

    auto oldest = connection.cached(
        "SELECT time, id, cost FROM clips INDEXED BY unpinned_by_age WHERE space IS NULL ORDER BY time, id");
    if (!oldest) return fail(oldest.error());
    std::int64_t removed = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> last;
    for (;;) {
        // Both conditions must hold before the walk stops. With room for 100 and 130 remaining,
        // removing costs 20 and 15 leaves 110, then 95, and ends it after two clips.
        if (removed >= over_count && remaining_cost <= room) break;
        auto row = (*oldest)->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        last.emplace((*oldest)->int64(0), (*oldest)->int64(1));
        remaining_cost -= (*oldest)->int64(2);
        ++removed;
    }
    (*oldest)->reset();
    if (!last) return {};
    // One delete covers all the clips walked, up to and including the last in (time, id) order. If
    // that was (500, 7), then (499, 9) goes too, while (500, 8) stays.
    auto removal =
        connection.cached("DELETE FROM clips WHERE space IS NULL AND time <= ?1 AND (time < ?1 OR id <= ?2)");
    if (!removal) return fail(removal.error());
    (*removal)->bind(1, last->first).bind(2, last->second);
    return (*removal)->run();
}

Result<> prune_within(Connection& connection, const Preferences& preferences, std::int64_t now_ms);

}  // namespace

Result<> prune(Connection& connection, const Preferences& preferences, std::int64_t now_ms) {
    // In a transaction, so that the removed clips' text leaves the search index with them.
    return Transaction::around(connection, [&] { return prune_within(connection, preferences, now_ms); });
}

namespace {

Result<> prune_within(Connection& connection, const Preferences& preferences, std::int64_t now_ms) {
    if (preferences.retention_days != 0) {
        auto aged = connection.cached("DELETE FROM clips WHERE space IS NULL AND time < ?1");
        if (!aged) return fail(aged.error());
        (*aged)->bind(1, retention_cutoff(now_ms, preferences.retention_days));
        if (auto done = (*aged)->run(); !done) return fail(done.error());
    }
    if (preferences.clip_limit == 0 && preferences.history_limit_mib == 0) return {};

    std::int64_t max_count = count_cap(preferences.clip_limit);
    std::int64_t max_cost = size_cap(preferences.history_limit_mib);

    auto totals = read_history_totals(connection);
    if (!totals) return fail(totals.error());
    bool exact = totals->cost && totals->pinned_cost;

    // The common case: the history is within its limits, and nothing needs to be removed.
    if (totals->clips <= max_count) {
        if (max_cost == kNoCap) return {};
        std::int64_t cost = 0;
        if (exact) {
            cost = *totals->cost;
        } else {
            auto summed = single_value(connection, "SELECT coalesce(sum(cost), 0) FROM clips");
            if (!summed) return fail(summed.error());
            cost = *summed;
        }
        if (cost <= max_cost) return {};
    }

    if (!exact || totals->irregular_costs != 0) return windowed_delete(connection, max_count, max_cost);
    return delete_oldest(connection, *totals, max_count, max_cost);
}

}  // namespace

Result<std::int64_t> clear_history(Connection& connection) {
    return Transaction::around(connection, [&]() -> Result<std::int64_t> {
        auto statement = connection.cached("DELETE FROM clips WHERE space IS NULL");
        if (!statement) return fail(statement.error());
        if (auto done = (*statement)->run(); !done) return fail(done.error());
        return static_cast<std::int64_t>(connection.changes());
    });
}

Result<HistoryStatistics> history_statistics(Connection& connection) {
    // Scalar subqueries always produce one row, even for an empty history; `min(time)` is then
    // NULL and `oldest_time` stays empty.
    auto statement = connection.cached(
        "SELECT (SELECT count(*) FROM clips), "
        "(SELECT page_count FROM pragma_page_count()) * (SELECT page_size FROM pragma_page_size()), "
        "(SELECT min(time) FROM clips)");
    if (!statement) return fail(statement.error());
    auto& s = **statement;
    auto row = s.step();
    if (!row) return fail(row.error());
    return HistoryStatistics{.clips = s.int64(0), .file_bytes = s.int64(1), .oldest_time = s.optional_int64(2)};
}

}  // namespace quill::store
