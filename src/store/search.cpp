#include "store/search.h"

#include <sqlite3.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>

#include "core/unicode.h"
#include "store/history_totals.h"
#include "store/parallel_search.h"
#include "store/search_index.h"
#include "store/search_plan.h"

namespace quill::store {
namespace {

// Local midnight ?2 and ?3 days from the day of ?1 (seconds), as epoch milliseconds.
constexpr std::string_view kPeriodBounds = R"sql(
SELECT unixepoch(?1, 'unixepoch', 'localtime', 'start of day', ?2, 'utc') * 1000,
       unixepoch(?1, 'unixepoch', 'localtime', 'start of day', ?3, 'utc') * 1000
)sql";

// Each distinct source, found by skipping from one to the next through `clip_sources`, with
// the least and the greatest of its non-empty bundles: a few index look-ups per source
// instead of a pass over every clip.
constexpr std::string_view kSources = R"sql(
WITH RECURSIVE names(source) AS (
    SELECT min(source) FROM clips
    UNION ALL
    SELECT (SELECT min(source) FROM clips WHERE source > names.source) FROM names WHERE names.source IS NOT NULL
)
SELECT source,
       (SELECT min(bundle) FROM clips WHERE clips.source = names.source AND bundle > ''),
       (SELECT max(bundle) FROM clips WHERE clips.source = names.source AND bundle > '')
FROM names
WHERE source IS NOT NULL
ORDER BY source COLLATE NOCASE, source
)sql";

// The filtered walk in the filters' order, the plain listing's: time, then identifier,
// descending. ?1, ?2 the last clip read (time, id); ?3..?4 the time range; ?5 kind, ?6 space
// or NULL, ?7 source; ?8 how many. Rich text counts as text; a preview kind counts as the kind
// it names.
constexpr std::string_view kFilteredPart = R"sql(
SELECT time, id FROM clips INDEXED BY search_filters
WHERE time <= ?1 AND (time < ?1 OR id < ?2)
  AND time >= ?3 AND time < ?4
  AND (?5 = '' OR kind = ?5 OR preview_kind = ?5 OR (?5 = 'text' AND kind = 'rich'))
  AND (?6 IS NULL OR space = ?6)
  AND (?7 = '' OR source = ?7)
ORDER BY time DESC, id DESC LIMIT ?8
)sql";
// The same walk through `search_heads`, with each clip's heads after its time and identifier;
// without filters, nothing is asked of a row but where it comes in the list.
const std::string& heads_part(bool filtered) {
    static const std::string select = "SELECT time, id, " + head_columns() + " FROM clips INDEXED BY search_heads ";
    static const std::string with_filters = select + R"sql(
WHERE time <= ?1 AND (time < ?1 OR id < ?2)
  AND time >= ?3 AND time < ?4
  AND (?5 = '' OR kind = ?5 OR preview_kind = ?5 OR (?5 = 'text' AND kind = 'rich'))
  AND (?6 IS NULL OR space = ?6)
  AND (?7 = '' OR source = ?7)
ORDER BY time DESC, id DESC LIMIT ?8)sql";
    static const std::string without =
        select + "WHERE (time, id) < (?1, ?2) AND time < ?3 ORDER BY time DESC, id DESC LIMIT ?4";
    return filtered ? with_filters : without;
}

constexpr std::string_view kPlainFirstPart = "SELECT time, id FROM clips ORDER BY time DESC, id DESC LIMIT ?3";
constexpr std::string_view kPlainPart =
    "SELECT time, id FROM clips WHERE time <= ?1 AND (time < ?1 OR id < ?2) ORDER BY time DESC, id DESC LIMIT ?3";

// Clips walked or checked per read transaction: a few milliseconds at most, also when every
// one of them has to be checked against the words.
constexpr int kPartRows = 1024;
// From this many clips to check against the words, the complete list checks them on several
// threads.
constexpr std::int64_t kParallelFrom = 2048;
// From this many clips, a walk through the heads is shared out: each thread's connection costs
// about as much as walking a few thousand clips.
constexpr std::int64_t kParallelHeadsFrom = 16384;
// Times the complete list starts again after another connection's commit before it reads
// everything in one transaction.
constexpr int kRestarts = 2;

Result<std::int64_t> data_version(Connection& connection) { return connection.query_int("PRAGMA data_version"); }

struct DayOffsets {
    int lower;
    int upper;
};

constexpr DayOffsets kPresetOffsets[] = {{0, 0}, {0, 1}, {-1, 0}, {-6, 1}, {-29, 1}};

int effective_preset(int preset) { return preset >= kToday && preset <= kLast30Days ? preset : kAllTime; }

std::string days(int offset) { return std::to_string(offset) + " days"; }

std::int64_t current_seconds() {
    using namespace std::chrono;
    return floor<seconds>(system_clock::now().time_since_epoch()).count();
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace

bool is_unfiltered(const SearchRequest& request) {
    return unicode::trim(request.text).empty() && request.kind.empty() && !request.space && request.source.empty() &&
           effective_preset(request.date_preset) == kAllTime;
}

std::string search_words_json(std::string_view text) {
    std::string out = "[";
    bool first = true;
    for (std::string_view word : unicode::split_words(text)) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, unicode::lower(word));
    }
    out += ']';
    return out;
}

Result<TimeBounds> period_bounds(Connection& connection, int date_preset, std::int64_t now_seconds) {
    int preset = effective_preset(date_preset);
    if (preset == kAllTime)
        return TimeBounds{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    auto statement = connection.cached(kPeriodBounds);
    if (!statement) return fail(statement.error());
    const DayOffsets& offsets = kPresetOffsets[preset];
    (*statement)->bind(1, now_seconds).bind(2, days(offsets.lower)).bind(3, days(offsets.upper));
    auto row = (*statement)->step();
    if (!row) return fail(row.error());
    if (!*row || (*statement)->is_null(0) || (*statement)->is_null(1))
        return fail(Error::plain("the period's bounds are out of range"));
    return TimeBounds{(*statement)->int64(0), (*statement)->int64(1)};
}

Result<ClipSearch> ClipSearch::prepare(Connection& connection, std::shared_ptr<const SearchPlan> plan,
                                       std::int64_t data_version) {
    ClipSearch search;
    search.plan_ = std::move(plan);
    search.data_version_ = data_version;
    const SearchPlan& p = *search.plan_;
    // Rows at the upper bound are outside the range, so starting there leaves none out.
    if (!p.plain) search.after_.emplace(p.bounds.upper, std::numeric_limits<std::int64_t>::max());
    if (!p.candidates || p.heads) return search;
    if (p.candidates->empty()) {
        search.done_ = true;
        return search;
    }
    auto totals = read_history_totals(connection);
    if (!totals) return fail(totals.error());
    if (static_cast<std::int64_t>(p.candidates->size()) * kLookUpBelowShare > totals->clips) return search;

    std::vector<std::pair<std::int64_t, std::int64_t>> placed;
    for (std::int64_t id : *p.candidates) {
        auto time = filtered_time(connection, p, id);
        if (!time) return fail(time.error());
        if (*time) placed.emplace_back(**time, id);
    }
    std::sort(placed.begin(), placed.end(), std::greater<>());
    search.ordered_.emplace();
    search.ordered_->reserve(placed.size());
    for (const auto& [time, id] : placed) search.ordered_->push_back(id);
    search.done_ = search.ordered_->empty();
    return search;
}

Result<ClipSearch> ClipSearch::start(Connection& connection, const SearchRequest& request,
                                     std::optional<std::int64_t> now_seconds) {
    auto read = ReadTransaction::begin(connection);
    if (!read) return fail(read.error());
    auto version = data_version(connection);
    if (!version) return fail(version.error());
    auto plan = make_search_plan(connection, request, now_seconds.value_or(current_seconds()));
    if (!plan) return fail(plan.error());
    auto search = prepare(connection, std::make_shared<const SearchPlan>(std::move(*plan)), *version);
    if (!search) return fail(search.error());
    if (auto ended = read->end(); !ended) return fail(ended.error());
    return std::move(*search);
}

Result<std::vector<std::int64_t>> ClipSearch::next(Connection& connection, std::size_t count) {
    std::vector<std::int64_t> ids;
    while (!done_ && ids.size() < count) {
        if (auto read = read_part(connection, count, ids); !read) return fail(read.error());
    }
    return ids;
}

Result<std::vector<std::int64_t>> ClipSearch::next_part(Connection& connection) {
    std::vector<std::int64_t> ids;
    if (done_) return ids;
    if (auto read = read_part(connection, std::numeric_limits<std::size_t>::max(), ids); !read)
        return fail(read.error());
    return ids;
}

Result<> ClipSearch::read_part(Connection& connection, std::size_t count, std::vector<std::int64_t>& out) {
    auto read = ReadTransaction::begin(connection);
    if (!read) return fail(read.error());
    auto version = data_version(connection);
    if (!version) return fail(version.error());
    if (*version != data_version_) changed_ = true;
    auto part = ordered_ ? check_ordered(connection, count, out) : walk_part(connection, count, out);
    if (!part) return part;
    return read->end();
}

Result<> ClipSearch::check_ordered(Connection& connection, std::size_t count, std::vector<std::int64_t>& out) {
    WordCheck check(connection, *plan_);
    for (int checked = 0; checked < kPartRows && next_ < ordered_->size() && out.size() < count; ++checked) {
        std::int64_t id = (*ordered_)[next_++];
        auto found = check.matches(id);
        if (!found) return fail(found.error());
        if (*found) out.push_back(id);
    }
    if (next_ == ordered_->size()) done_ = true;
    return {};
}

Result<> ClipSearch::walk_part(Connection& connection, std::size_t count, std::vector<std::int64_t>& out) {
    const SearchPlan& plan = *plan_;
    bool filtered = has_column_filters(plan);
    auto walk = connection.cached(plan.plain ? (after_ ? kPlainPart : kPlainFirstPart)
                                  : plan.heads ? std::string_view(heads_part(filtered))
                                               : kFilteredPart);
    if (!walk) return fail(walk.error());
    Statement& rows = **walk;
    if (after_) rows.bind(1, after_->first).bind(2, after_->second);
    if (plan.plain) {
        rows.bind(3, kPartRows);
    } else if (plan.heads && !filtered) {
        rows.bind(3, plan.bounds.upper).bind(4, kPartRows);
    } else {
        rows.bind(3, plan.bounds.lower)
            .bind(4, plan.bounds.upper)
            .bind(5, plan.kind)
            .bind(6, plan.space)
            .bind(7, plan.source)
            .bind(8, kPartRows);
    }
    std::optional<WordCheck> check;
    if (!plan.words.empty()) check.emplace(connection, plan);
    int walked = 0;
    while (out.size() < count) {
        auto row = rows.step();
        if (!row) return fail(row.error());
        if (!*row) break;
        ++walked;
        std::int64_t id = rows.int64(1);
        after_.emplace(rows.int64(0), id);
        if (plan.candidates && !std::binary_search(plan.candidates->begin(), plan.candidates->end(), id)) continue;
        if (plan.heads) {
            HeadVerdict verdict = judge_heads(plan, rows, 2);
            if (verdict == HeadVerdict::NoMatch) continue;
            if (verdict == HeadVerdict::Match) {
                out.push_back(id);
                continue;
            }
        }
        if (check) {
            auto found = check->matches(id);
            if (!found) return fail(found.error());
            if (!*found) continue;
        }
        out.push_back(id);
    }
    // A part cut short by `count` may have rows left; one that ran out of rows ends the walk.
    if (out.size() < count && walked < kPartRows) done_ = true;
    return {};
}

Result<std::vector<std::int64_t>> list_clips(Connection& connection, const SearchRequest& request,
                                             std::optional<std::int64_t> now_seconds) {
    if (is_unfiltered(request)) return list_all_clips(connection);
    std::int64_t now = now_seconds.value_or(current_seconds());
    for (int attempt = 0;; ++attempt) {
        // The last attempt holds one read transaction throughout, so no commit can come between.
        std::optional<ReadTransaction> whole;
        if (attempt == kRestarts) {
            auto read = ReadTransaction::begin(connection);
            if (!read) return fail(read.error());
            whole.emplace(std::move(*read));
        }
        auto read = ReadTransaction::begin(connection);
        if (!read) return fail(read.error());
        auto version = data_version(connection);
        if (!version) return fail(version.error());
        auto plan = make_search_plan(connection, request, now);
        if (!plan) return fail(plan.error());

        // When the heads settle nearly every clip, at a small cost each: one pass in one short
        // transaction, over a large history on several threads. Otherwise reading the texts
        // costs less than looking up each clip the heads leave open.
        auto settled = heads_settle_most(connection, *plan);
        if (!settled) return fail(settled.error());
        plan->heads = *settled;
        if (plan->heads) {
            auto totals = read_history_totals(connection);
            if (!totals) return fail(totals.error());
            if (totals->clips >= kParallelHeadsFrom) {
                auto ids = walk_heads_in_parallel(connection, *plan);
                if (!ids) return fail(ids.error());
                if (auto ended = read->end(); !ended) return fail(ended.error());
                if (whole) {
                    if (auto ended = whole->end(); !ended) return fail(ended.error());
                }
                return ids;
            }
            auto search =
                ClipSearch::prepare(connection, std::make_shared<const SearchPlan>(std::move(*plan)), *version);
            if (!search) return fail(search.error());
            auto ids = search->next(connection, std::numeric_limits<std::size_t>::max());
            if (!ids) return fail(ids.error());
            if (auto ended = read->end(); !ended) return fail(ended.error());
            if (whole) {
                if (auto ended = whole->end(); !ended) return fail(ended.error());
            }
            return ids;
        }

        if (!plan->words.empty()) {
            std::int64_t to_check = 0;
            if (plan->candidates) {
                to_check = static_cast<std::int64_t>(plan->candidates->size());
            } else {
                auto totals = read_history_totals(connection);
                if (!totals) return fail(totals.error());
                to_check = totals->clips;
            }
            // Read in one transaction, a short one with the work shared out.
            if (to_check >= kParallelFrom) {
                auto ids = search_in_parallel(connection, *plan);
                if (!ids) return fail(ids.error());
                if (auto ended = read->end(); !ended) return fail(ended.error());
                if (whole) {
                    if (auto ended = whole->end(); !ended) return fail(ended.error());
                }
                return ids;
            }
        }

        auto search = ClipSearch::prepare(connection, std::make_shared<const SearchPlan>(std::move(*plan)), *version);
        if (!search) return fail(search.error());
        if (auto ended = read->end(); !ended) return fail(ended.error());
        auto ids = search->next(connection, std::numeric_limits<std::size_t>::max());
        if (!ids) return fail(ids.error());
        if (whole) {
            if (auto ended = whole->end(); !ended) return fail(ended.error());
        }
        if (!search->changed() || whole) return ids;
    }
}

Result<std::vector<SourceApp>> list_sources(Connection& connection) {
    auto statement = connection.prepare(kSources);
    if (!statement) return fail(statement.error());
    std::vector<SourceApp> sources;
    for (;;) {
        auto row = statement->step();
        if (!row) return fail(row.error());
        if (!*row) return sources;
        // One bundle only when the least and the greatest are the same.
        bool one = !statement->is_null(1) && statement->text_view(1) == statement->text_view(2);
        sources.push_back({statement->text(0), one ? statement->text(1) : std::string()});
    }
}

Result<> ensure_sources_index(Connection& connection) {
    return create_index_once(connection, "clip_sources",
                             "CREATE INDEX IF NOT EXISTS clip_sources ON clips (source, bundle)");
}

}  // namespace quill::store
