#include "store/limits.h"

#include <limits>

namespace quill::store {
namespace {

constexpr std::int64_t kNoCap = std::numeric_limits<std::int64_t>::max();

std::int64_t count_cap(std::uint64_t clip_limit) {
    return clip_limit >= 1 && clip_limit <= static_cast<std::uint64_t>(kNoCap - 1)
               ? static_cast<std::int64_t>(clip_limit)
               : kNoCap;
}

std::int64_t size_cap(std::uint64_t history_limit_mib) {
    return history_limit_mib >= 1 && history_limit_mib < kSizeLimitNoCapMib
               ? static_cast<std::int64_t>(history_limit_mib * kMib)
               : kNoCap;
}

Result<std::int64_t> single_value(Connection& connection, std::string_view sql) {
    auto statement = connection.cached(sql);
    if (!statement) return fail(statement.error());
    auto row = (*statement)->step();
    if (!row) return fail(row.error());
    return (*statement)->int64(0);
}

}  // namespace

std::int64_t retention_cutoff(std::int64_t now_ms, std::uint64_t retention_days) {
    std::int64_t span = kNoCap;
    if (retention_days <= static_cast<std::uint64_t>(kNoCap / kDayMs))
        span = static_cast<std::int64_t>(retention_days) * kDayMs;
    std::int64_t cutoff = 0;
    if (__builtin_sub_overflow(now_ms, span, &cutoff)) return std::numeric_limits<std::int64_t>::min();
    return cutoff;
}

Result<> prune(Connection& connection, const Preferences& preferences, std::int64_t now_ms) {
    if (preferences.retention_days != 0) {
        auto aged = connection.cached("DELETE FROM clips WHERE space IS NULL AND time < ?1");
        if (!aged) return fail(aged.error());
        (*aged)->bind(1, retention_cutoff(now_ms, preferences.retention_days));
        if (auto done = (*aged)->run(); !done) return fail(done.error());
    }
    if (preferences.clip_limit == 0 && preferences.history_limit_mib == 0) return {};

    std::int64_t max_count = count_cap(preferences.clip_limit);
    std::int64_t max_cost = size_cap(preferences.history_limit_mib);

    // The common case: the history is within its limits, and the sort below is not needed.
    auto count = single_value(connection, "SELECT count(*) FROM clips");
    if (!count) return fail(count.error());
    if (*count <= max_count) {
        if (max_cost == kNoCap) return {};
        auto cost = single_value(connection, "SELECT coalesce(sum(cost), 0) FROM clips");
        if (!cost) return fail(cost.error());
        if (*cost <= max_cost) return {};
    }

    // Pinned clips lead the order, so they use up both limits before any unpinned clip;
    // after them the newest clips that still fit survive.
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

Result<std::int64_t> clear_history(Connection& connection) {
    auto statement = connection.cached("DELETE FROM clips WHERE space IS NULL");
    if (!statement) return fail(statement.error());
    if (auto done = (*statement)->run(); !done) return fail(done.error());
    return static_cast<std::int64_t>(connection.changes());
}

Result<HistoryStatistics> history_statistics(Connection& connection) {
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
