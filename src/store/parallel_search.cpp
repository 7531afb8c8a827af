/*
 * Runs one search plan on several threads and returns the matching clip identifiers, newest first.
 * There are two ways: one cuts the candidates or the identifier range into shares, whose matches
 * are merged and sorted at the end; the other cuts the period into time spans walked in list
 * order, whose results are simply joined. In both, the caller's thread takes the first part on its
 * own connection and helpers take the rest on read-only connections to the same file. A part that
 * a helper could not finish is done again on the caller's connection. The threads share the plan
 * through const references.
 */
#include "store/parallel_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/thread.h"
#include "store/search_index.h"

namespace quill::store {
namespace {

// Threads checking clips, the caller's included.
constexpr std::size_t kThreads = 4;

using Placed = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A contiguous share: candidates [first, last) or, without candidates, identifiers [low, high].
struct Share {
    // The defaults are empty both ways: no candidates, and a `high` below `low` that matches no
    // identifier.
    std::size_t first = 0;
    std::size_t last = 0;
    std::int64_t low = 0;
    std::int64_t high = -1;
};

// An empty kind or source and a null space switch their filter off; the kind 'text' also takes in
// rich clips. Rows come in no promised order, which is enough because the merged result is sorted
// later.
constexpr std::string_view kRange = R"sql(
SELECT time, id FROM clips INDEXED BY search_by_id
WHERE id >= ?1 AND id <= ?2 AND time >= ?3 AND time < ?4
  AND (?5 = '' OR kind = ?5 OR preview_kind = ?5 OR (?5 = 'text' AND kind = 'rich'))
  AND (?6 IS NULL OR space = ?6)
  AND (?7 = '' OR source = ?7)
)sql";

// With no filter but the words, every clip is checked: reading the share's rows in one pass
// costs less than looking each one up (twice when a word is missing from its text). The period
// is all time, whose upper bound is outside it.
constexpr std::string_view kRangeTexts = R"sql(
SELECT time, id, search, folded_title, source_search FROM clips WHERE id >= ?1 AND id <= ?2 AND time < ?3
)sql";

Result<Placed> check_rows(Connection& connection, const SearchPlan& plan, const Share& share) {
    Placed placed;
    auto rows = connection.cached(kRangeTexts);
    if (!rows) return fail(rows.error());
    (*rows)->bind(1, share.low).bind(2, share.high).bind(3, plan.bounds.upper);
    for (;;) {
        auto row = (*rows)->step();
        if (!row) return fail(row.error());
        if (!*row) return placed;
        if (words_occur(plan, **rows, 2)) placed.emplace_back((*rows)->int64(0), (*rows)->int64(1));
    }
}

// The share's matching clips as (time, id), on `connection`, inside its read transaction.
Result<Placed> check_share(Connection& connection, const SearchPlan& plan, const Share& share) {
    if (!plan.candidates && !has_column_filters(plan)) return check_rows(connection, plan, share);
    Placed placed;
    WordCheck check(connection, plan);
    if (plan.candidates) {
        for (std::size_t i = share.first; i < share.last; ++i) {
            std::int64_t id = (*plan.candidates)[i];
            // The column filters go first: a candidate for which they give no time is skipped
            // without its words being checked.
            auto time = filtered_time(connection, plan, id);
            if (!time) return fail(time.error());
            if (!*time) continue;
            auto found = check.matches(id);
            if (!found) return fail(found.error());
            if (*found) placed.emplace_back(**time, id);
        }
        return placed;
    }
    auto rows = connection.cached(kRange);
    if (!rows) return fail(rows.error());
    (*rows)
        ->bind(1, share.low)
        .bind(2, share.high)
        .bind(3, plan.bounds.lower)
        .bind(4, plan.bounds.upper)
        .bind(5, plan.kind)
        .bind(6, plan.space)
        .bind(7, plan.source);
    for (;;) {
        auto row = (*rows)->step();
        if (!row) return fail(row.error());
        if (!*row) return placed;
        std::int64_t time = (*rows)->int64(0);
        std::int64_t id = (*rows)->int64(1);
        auto found = check.matches(id);
        if (!found) return fail(found.error());
        if (*found) placed.emplace_back(time, id);
    }
}

// A helper thread's share on a connection of its own; nothing when it could not read.
std::optional<Placed> check_share_apart(const std::string& path, const SearchPlan& plan, const Share& share) {
    // Every failure here becomes "nothing", so a helper never ends the search: the caller repeats
    // the share on its own connection, and an error that persists is reported from there. The read
    // transaction keeps all statements of the share on one state of the database.
    auto connection = Connection::open(path, {.read_only = true, .create = false});
    if (!connection) return std::nullopt;
    auto read = ReadTransaction::begin(*connection);
    if (!read) return std::nullopt;
    auto placed = check_share(*connection, plan, share);
    if (!placed || !read->end()) return std::nullopt;
    return std::move(*placed);
}

Result<std::vector<Share>> shares(Connection& connection, const SearchPlan& plan) {
    std::vector<Share> out;
    if (plan.candidates) {
        std::size_t count = plan.candidates->size();
        // Multiplying before dividing spreads the remainder: 10 candidates are cut at 0, 2, 5, 7
        // and 10. With fewer candidates than threads some shares are empty, and they do no work.
        for (std::size_t i = 0; i < kThreads; ++i)
            out.push_back({.first = count * i / kThreads, .last = count * (i + 1) / kThreads});
        return out;
    }
    auto range = connection.cached("SELECT (SELECT min(id) FROM clips), (SELECT max(id) FROM clips)");
    if (!range) return fail(range.error());
    if (auto row = (*range)->step(); !row) return fail(row.error());
    // min(id) is null only for an empty history, which gives no shares.
    if ((*range)->is_null(0)) return out;
    std::int64_t low = (*range)->int64(0);
    std::int64_t high = (*range)->int64(1);
    // In unsigned arithmetic the span cannot overflow.
    auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    std::int64_t start = low;
    // Equal stretches of identifiers, not equal numbers of clips, with the remainder in the last.
    // Identifiers 1 to 10 have a span of 9 and a step of 2, giving 1–3, 4–5, 6–7 and 8–10.
    for (std::size_t i = 1; i <= kThreads; ++i) {
        std::int64_t end =
            i == kThreads ? high : static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + span / kThreads * i);
        // With a step of 0 the ends repeat: for identifiers 5 and 6 the first share is 5–5, two
        // rounds are skipped here, and the last gives 6–6.
        if (end < start) continue;
        out.push_back({.low = start, .high = end});
        // Leaves before `end + 1`, which would overflow if the highest identifier were the largest
        // 64-bit value.
        if (end == high) break;
        start = end + 1;
    }
    return out;
}

// A span of the walk through `search_heads`: clip times [lower, upper).
struct TimeSpan {
    std::int64_t lower;
    std::int64_t upper;
};

const std::string& heads_span_walk(bool filtered) {
    // Built once; initialization of a function's static is thread-safe, so the threads may arrive
    // here together. The head columns follow `id`, which is why judge_heads is told to start at
    // column 1.
    static const std::string select = "SELECT id, " + head_columns() +
                                      " FROM clips INDEXED BY search_heads WHERE time >= ?1 AND time < ?2";
    static const std::string with_filters = select + R"sql(
  AND (?3 = '' OR kind = ?3 OR preview_kind = ?3 OR (?3 = 'text' AND kind = 'rich'))
  AND (?4 IS NULL OR space = ?4)
  AND (?5 = '' OR source = ?5)
ORDER BY time DESC, id DESC)sql";
    static const std::string without = select + " ORDER BY time DESC, id DESC";
    return filtered ? with_filters : without;
}

// The span's matching clips in list order, on `connection`, inside its read transaction.
Result<std::vector<std::int64_t>> walk_heads_span(Connection& connection, const SearchPlan& plan, TimeSpan span) {
    bool filtered = has_column_filters(plan);
    auto rows = connection.cached(heads_span_walk(filtered));
    if (!rows) return fail(rows.error());
    (*rows)->bind(1, span.lower).bind(2, span.upper);
    // Parameters 3 to 5 exist only in the filtered statement, so the choice of statement and these
    // bindings must agree.
    if (filtered) (*rows)->bind(3, plan.kind).bind(4, plan.space).bind(5, plan.source);
    WordCheck check(connection, plan);
    std::vector<std::int64_t> ids;
    for (;;) {
        auto row = (*rows)->step();
        if (!row) return fail(row.error());
        if (!*row) return ids;
        std::int64_t id = (*rows)->int64(0);
        // Needs the plan's candidates in ascending order of identifier.
        if (plan.candidates && !std::binary_search(plan.candidates->begin(), plan.candidates->end(), id)) continue;
        // The heads alone settle a clip where they can; only an undecided one costs a separate
        // look at its words.
        HeadVerdict verdict = judge_heads(plan, **rows, 1);
        if (verdict == HeadVerdict::Check) {
            auto found = check.matches(id);
            if (!found) return fail(found.error());
            verdict = *found ? HeadVerdict::Match : HeadVerdict::NoMatch;
        }
        if (verdict == HeadVerdict::Match) ids.push_back(id);
    }
}

std::optional<std::vector<std::int64_t>> walk_heads_span_apart(const std::string& path, const SearchPlan& plan,
                                                               TimeSpan span) {
    auto connection = Connection::open(path, {.read_only = true, .create = false});
    if (!connection) return std::nullopt;
    auto read = ReadTransaction::begin(*connection);
    if (!read) return std::nullopt;
    auto ids = walk_heads_span(*connection, plan, span);
    if (!ids || !read->end()) return std::nullopt;
    return std::move(*ids);
}

// Shares of the period for the threads, oldest first: the caller's thread, which walks the
// newest span, starts at once, while each helper opens its connection first.
constexpr std::uint64_t kSpanWeights[kThreads] = {9, 9, 9, 13};
// The weights are fortieths of the period: 9 is 22.5 % and 13 is 32.5 %. A change of kThreads
// needs a new list of weights and a new sum.
constexpr std::uint64_t kSpanWeightsTotal = 40;
static_assert(kSpanWeights[0] + kSpanWeights[1] + kSpanWeights[2] + kSpanWeights[3] == kSpanWeightsTotal);

// The plan's period cut into spans by those weights from the first clip's time to the last
// one's, newest first.
Result<std::vector<TimeSpan>> time_spans(Connection& connection, const SearchPlan& plan) {
    auto range = connection.cached("SELECT (SELECT min(time) FROM clips), (SELECT max(time) FROM clips)");
    if (!range) return fail(range.error());
    if (auto row = (*range)->step(); !row) return fail(row.error());
    std::vector<TimeSpan> out;
    // An upper bound at the smallest value means an empty period, and must leave here because
    // `upper - 1` below would overflow.
    if ((*range)->is_null(0) || plan.bounds.upper == std::numeric_limits<std::int64_t>::min()) return out;
    std::int64_t lower = std::max(plan.bounds.lower, (*range)->int64(0));
    // The period's upper bound is outside it, so the end below cannot overflow.
    std::int64_t last = std::min(plan.bounds.upper - 1, (*range)->int64(1));
    if (lower > last) return out;
    std::int64_t end = last + 1;
    // In unsigned arithmetic the length cannot overflow.
    std::uint64_t length = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(lower);
    // Start of the i-th span, counted from the oldest. With a lower bound of 1000 and a length of
    // 400 the cuts are 1000, 1090, 1180, 1270 and 1400. Dividing first avoids overflow, and the
    // rounding loss goes to the newest span, which ends exactly at `end`. A length below 40 gives
    // a step of 0, so that span takes everything and the empty ones are dropped.
    auto boundary = [&](std::size_t i) {
        if (i == kThreads) return end;
        std::uint64_t weight = 0;
        for (std::size_t k = 0; k < i; ++k) weight += kSpanWeights[k];
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(lower) + length / kSpanWeightsTotal * weight);
    };
    for (std::size_t i = kThreads; i > 0; --i)
        if (boundary(i - 1) < boundary(i)) out.push_back({boundary(i - 1), boundary(i)});
    return out;
}

}  // namespace

Result<std::vector<std::int64_t>> search_in_parallel(Connection& connection, const SearchPlan& plan) {
    auto parts = shares(connection, plan);
    if (!parts) return fail(parts.error());
    const char* file = sqlite3_db_filename(connection.handle(), "main");
    // SQLite gives no file name for an in-memory or temporary database, which a second connection
    // could not open; no helpers start then, and the caller's thread does every share.
    std::string path = file != nullptr ? file : "";

    // Sized before any thread starts and never resized, so each helper can write its own slot
    // without a lock. The slots are read only after the block below has joined the helpers.
    std::vector<std::optional<Placed>> apart(parts->size());
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < parts->size() && !path.empty(); ++i)
            helpers.push_back(spawn_named("quillstack-search", [&, i](std::stop_token) {
                apart[i] = check_share_apart(path, plan, (*parts)[i]);
            }));
        if (!parts->empty()) {
            auto own = check_share(connection, plan, parts->front());
            // Leaving early still joins the helpers first, and they ignore the stop request, so
            // the return waits for their shares to finish.
            if (!own) return fail(own.error());
            apart[0] = std::move(*own);
        }
    }
    Placed placed;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        if (!apart[i]) {
            auto redone = check_share(connection, plan, (*parts)[i]);
            if (!redone) return fail(redone.error());
            apart[i] = std::move(*redone);
        }
        placed.insert(placed.end(), apart[i]->begin(), apart[i]->end());
    }
    // Shares are cut by identifier, not by time, so their matches interleave and need sorting. The
    // pairs compare by time, then identifier, both descending: (200, 3), (100, 9), (200, 7) gives
    // 7, 3, 9.
    std::sort(placed.begin(), placed.end(), std::greater<>());
    std::vector<std::int64_t> ids;
    ids.reserve(placed.size());
    for (const auto& [time, id] : placed) ids.push_back(id);
    return ids;
}

Result<std::vector<std::int64_t>> walk_heads_in_parallel(Connection& connection, const SearchPlan& plan) {
    auto spans = time_spans(connection, plan);
    if (!spans) return fail(spans.error());
    const char* file = sqlite3_db_filename(connection.handle(), "main");
    std::string path = file != nullptr ? file : "";

    std::vector<std::optional<std::vector<std::int64_t>>> apart(spans->size());
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < spans->size() && !path.empty(); ++i)
            helpers.push_back(spawn_named("quillstack-search", [&, i](std::stop_token) {
                apart[i] = walk_heads_span_apart(path, plan, (*spans)[i]);
            }));
        if (!spans->empty()) {
            auto own = walk_heads_span(connection, plan, spans->front());
            if (!own) return fail(own.error());
            apart[0] = std::move(*own);
        }
    }
    // No sort is needed: the spans come newest first, do not overlap, and each is already in list
    // order. Clips of equal time fall into the same span, so their order by identifier holds too.
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < spans->size(); ++i) {
        if (!apart[i]) {
            auto redone = walk_heads_span(connection, plan, (*spans)[i]);
            if (!redone) return fail(redone.error());
            apart[i] = std::move(*redone);
        }
        ids.insert(ids.end(), apart[i]->begin(), apart[i]->end());
    }
    return ids;
}

}  // namespace quill::store
