#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"
#include "store/preferences.h"
#include "store/sqlite.h"

namespace quill::store {

// The history size limit in bytes; nothing when there is none (0, or too large to be reached).
std::optional<std::uint64_t> size_limit_bytes(const Preferences& preferences);

// The per-clip limit in bytes; nothing when there is none (0, or 2^44 MiB and more).
std::optional<std::uint64_t> item_limit_bytes(std::uint64_t item_limit_mib);

// What one copy may carry in bytes: the per-clip limit, and in any case no more than the
// history can store as one value (SQLite's maximum length, less room for the rest of the
// row), so that a copy without a per-clip limit is refused once it passes that, unread.
std::uint64_t copy_budget_bytes(std::uint64_t item_limit_mib, const Connection& connection);

// Whether `used` bytes plus `growth` more stay within `limit` (always, without one). Saturates.
bool fits_size_limit(std::uint64_t used, std::int64_t growth, std::optional<std::uint64_t> limit);

struct PinnedUsage {
    std::uint64_t clips = 0;
    std::uint64_t cost = 0;
};

// The clips pinned to a space, which pruning never removes: whatever else is added must fit beside them.
Result<PinnedUsage> pinned_usage(Connection& connection);

}  // namespace quill::store
