/*
 * Turns limits given in MiB into byte limits and decides whether a change keeps the history within
 * them. An empty optional stands for no limit, and fits_size_limit() then accepts any growth. The
 * sums are ordered or clamped so that unsigned values do not wrap. pinned_usage() takes its
 * figures from the kept totals and sums the clips themselves only when the totals hold no cost.
 */
#include "store/size_limit.h"

#include <algorithm>
#include <limits>

#include "store/history_totals.h"
#include "store/limits.h"

namespace quill::store {

std::optional<std::uint64_t> size_limit_bytes(const Preferences& preferences) {
    auto mib = preferences.history_limit_mib;
    if (mib == 0 || mib >= kSizeLimitNoCapMib) return std::nullopt;
    return mib * kMib;
}

std::optional<std::uint64_t> item_limit_bytes(std::uint64_t item_limit_mib) {
    // 2^44 MiB is 2^64 bytes, one more than 64 bits hold, so smaller limits multiply without
    // overflow.
    constexpr std::uint64_t kNoCapMib = std::uint64_t{1} << 44;
    if (item_limit_mib == 0 || item_limit_mib >= kNoCapMib) return std::nullopt;
    return item_limit_mib * kMib;
}

std::uint64_t copy_budget_bytes(std::uint64_t item_limit_mib, const Connection& connection) {
    // The clip's row holds its search text beside the preview, title and source.
    constexpr std::uint64_t kRowRoom = 65'536;
    auto longest = static_cast<std::uint64_t>(std::max<std::int64_t>(connection.max_value_length(), 0));
    // Taking off at most `longest` stops at 0: 1,000,000 leaves 934,464, while 50,000 leaves 0.
    std::uint64_t storable = longest - std::min(longest, kRowRoom);
    auto limit = item_limit_bytes(item_limit_mib);
    return limit ? std::min(*limit, storable) : storable;
}

bool fits_size_limit(std::uint64_t used, std::int64_t growth, std::optional<std::uint64_t> limit) {
    if (!limit) return true;
    if (growth <= 0) {
        // The lowest int64 has no positive counterpart, so negating it would overflow.
        auto shrink = growth == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::uint64_t>::max()
                                                                         : static_cast<std::uint64_t>(-growth);
        return used - std::min(used, shrink) <= *limit;
    }
    // Comparing with the room left avoids overflowing `used + growth`: with limit 100 and used 90,
    // 10 fits and 11 does not.
    return used <= *limit && static_cast<std::uint64_t>(growth) <= *limit - used;
}

Result<PinnedUsage> pinned_usage(Connection& connection) {
    auto totals = read_history_totals(connection);
    if (!totals) return fail(totals.error());
    if (totals->pinned_cost)
        return PinnedUsage{static_cast<std::uint64_t>(std::max<std::int64_t>(totals->pinned_clips, 0)),
                           static_cast<std::uint64_t>(std::max<std::int64_t>(*totals->pinned_cost, 0))};
    // A sum the totals could not keep is taken from the clips, with its overflow error.
    auto statement = connection.cached("SELECT count(*), coalesce(sum(cost),0) FROM clips WHERE space IS NOT NULL");
    if (!statement) return fail(statement.error());
    auto row = (*statement)->step();
    if (!row) return fail(row.error());
    return PinnedUsage{static_cast<std::uint64_t>(std::max<std::int64_t>((*statement)->int64(0), 0)),
                       static_cast<std::uint64_t>(std::max<std::int64_t>((*statement)->int64(1), 0))};
}

}  // namespace quill::store
