#pragma once

#include <cstdint>

#include "core/error.h"
#include "imports/planning.h"
#include "store/preferences.h"
#include "store/sqlite.h"

// Whether the history limits leave room for everything planning found, and which would.
namespace quill::imports {

// The four limits, in the order the advice lists them.
struct Limits {
    std::uint64_t item_limit_mib = 0;
    std::uint64_t clip_limit = 0;
    std::uint64_t history_limit_mib = 0;
    std::uint64_t retention_days = 0;

    static Limits of(const store::Preferences& preferences);
    bool operator==(const Limits&) const = default;
};

struct LimitReport {
    Limits current;
    Limits suggested;
    std::uint64_t new_clips = 0;
    std::uint64_t photos_over_limit = 0;
    std::uint64_t largest_photo = 0;
    // New clips already stored, and repeats within Pasty's history.
    std::uint64_t duplicates = 0;

    bool sufficient() const { return current == suggested; }
    bool operator==(const LimitReport&) const = default;
};

// What the new clips need of the limits.
struct LimitNeeds {
    // Stored clips plus new ones.
    std::uint64_t total_clips = 0;
    std::uint64_t total_cost = 0;
    // The largest new clip's per-clip measure.
    std::uint64_t largest_size = 0;
    // The oldest new clip that will not be pinned, in milliseconds before now.
    std::uint64_t largest_age_ms = 0;
};

// The limits that leave room for `needs`: each limited value below what is needed rises to it,
// rounded up to a step that grows with it.
Limits suggest_limits(const Limits& current, const LimitNeeds& needs);

// Fails with the history-too-large message when the costs do not add up in 64 bits.
Result<LimitReport> check_limits(const Plan& plan, store::Connection& history, std::int64_t now_ms);

enum class Raised {
    Raised,     // the limits are the report's suggestions, or larger
    Unchanged,  // nothing needed raising
    Stale,      // the stored limits are no longer the report's: check again
};

// Raises every limited limit below its suggestion to it, in one transaction, unless the
// stored limits changed since the report was made.
Result<Raised> raise_limits(store::Connection& history, const LimitReport& report);

}  // namespace quill::imports
