#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"
#include "store/preferences.h"
#include "store/sqlite.h"

namespace quill::store {

inline constexpr std::uint64_t kMib = 1'048'576;
inline constexpr std::int64_t kDayMs = 86'400'000;
// From this many MiB on, the history size limit means no limit (the bytes would not fit).
inline constexpr std::uint64_t kSizeLimitNoCapMib = std::uint64_t{1} << 43;

// The earliest time a clip may have and still be kept, saturating at the signed range.
std::int64_t retention_cutoff(std::int64_t now_ms, std::uint64_t retention_days);

// Creates the index pruning walks from the oldest clip (missing in an older build's history).
Result<> ensure_pruning_index(Connection& connection);

// Removes unpinned clips that are past the retention period or beyond the count or size
// limits, newest kept first. Runs inside the caller's transaction when there is one.
Result<> prune(Connection& connection, const Preferences& preferences, std::int64_t now_ms);

// Removes every clip not pinned to a space. Returns how many went.
Result<std::int64_t> clear_history(Connection& connection);

struct HistoryStatistics {
    std::int64_t clips = 0;
    // The database file: page count × page size.
    std::int64_t file_bytes = 0;
    std::optional<std::int64_t> oldest_time;
};

Result<HistoryStatistics> history_statistics(Connection& connection);

}  // namespace quill::store
