#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// Counts and cost sums of the history, kept in step with `clips` by triggers in the same
// transactions, so that the limits are checked without reading every clip.
struct HistoryTotals {
    std::int64_t clips = 0;
    std::int64_t pinned_clips = 0;
    // Absent when a sum left the 64-bit integer range or a cost is not an integer.
    std::optional<std::int64_t> cost;
    std::optional<std::int64_t> pinned_cost;
    // Clips whose cost is negative or not an integer: with one of them a running total
    // along the history need not grow monotonically.
    std::int64_t irregular_costs = 0;
};

// Creates the totals row and its triggers when missing (a history of an older build).
// Needs no schema version: older builds leave them alone and the triggers keep the row right.
Result<> ensure_history_totals(Connection& connection);

Result<HistoryTotals> read_history_totals(Connection& connection);

}  // namespace quill::store
