#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "store/listing.h"
#include "store/sqlite.h"

namespace quill::store {

// Positions of the period filter.
enum DatePreset : int { kAllTime = 0, kToday = 1, kYesterday = 2, kLast7Days = 3, kLast30Days = 4 };

// What the panel's search field and filters ask for.
struct SearchRequest {
    std::string text;
    // A clip kind, or '' for every kind.
    std::string kind;
    std::optional<std::int64_t> space;
    // A source name exactly as stored, or '' for every application.
    std::string source;
    // 0..4; anything else counts as all time.
    int date_preset = kAllTime;
};

// Half-open range of clip times in milliseconds.
struct TimeBounds {
    std::int64_t lower;
    std::int64_t upper;
};

struct SourceApp {
    std::string name;
    // The one non-empty bundle all its clips share, else ''.
    std::string bundle;

    bool operator==(const SourceApp&) const = default;
};

// True when no filter narrows the list, so the plain listing serves.
bool is_unfiltered(const SearchRequest& request);

// The clips that match, in the plain listing's order. The period is taken relative to
// `now_seconds` (seconds since the epoch), or to the current time. Read in short read
// transactions; when another connection commits meanwhile, the search starts again, and
// after a few such restarts it reads everything in one transaction.
Result<std::vector<std::int64_t>> list_clips(Connection& connection, const SearchRequest& request,
                                             std::optional<std::int64_t> now_seconds = std::nullopt);

struct SearchPlan;

// The same list a part at a time, newest first, for a panel that shows the first cards at once
// and takes the rest behind them: next() continues where the last call stopped. Each part is
// read in read transactions short enough to let writers in between. Runs on the connection it
// started on and holds no statement between calls.
class ClipSearch {
public:
    static Result<ClipSearch> start(Connection& connection, const SearchRequest& request,
                                    std::optional<std::int64_t> now_seconds = std::nullopt);

    // Up to `count` more identifiers in list order; fewer only once done().
    Result<std::vector<std::int64_t>> next(Connection& connection, std::size_t count);
    // What one short read transaction finds, in list order: its cost is bounded by the rows
    // it looks at, not by the matches, so it may find none while not done().
    Result<std::vector<std::int64_t>> next_part(Connection& connection);

    bool done() const { return done_; }
    // Another connection committed since start(): the parts may mix both states of the
    // history, so for an exact list start again.
    bool changed() const { return changed_; }

private:
    friend Result<std::vector<std::int64_t>> list_clips(Connection&, const SearchRequest&, std::optional<std::int64_t>);

    // Inside the read transaction in which `data_version` was read and the plan made.
    static Result<ClipSearch> prepare(Connection& connection, std::shared_ptr<const SearchPlan> plan,
                                      std::int64_t data_version);

    Result<> read_part(Connection& connection, std::size_t count, std::vector<std::int64_t>& out);
    Result<> walk_part(Connection& connection, std::size_t count, std::vector<std::int64_t>& out);
    Result<> check_ordered(Connection& connection, std::size_t count, std::vector<std::int64_t>& out);

    std::shared_ptr<const SearchPlan> plan_;
    // The candidates within the filters in list order, when there are few enough to look each
    // one up; next_ is the first one not yet checked.
    std::optional<std::vector<std::int64_t>> ordered_;
    std::size_t next_ = 0;
    // Otherwise the clips are walked in list order; the next part starts after this one
    // (time, id).
    std::optional<std::pair<std::int64_t, std::int64_t>> after_;
    std::int64_t data_version_ = 0;
    bool done_ = false;
    bool changed_ = false;
};

// Local-midnight bounds of a period, worked out by SQLite in the process's time zone.
Result<TimeBounds> period_bounds(Connection& connection, int date_preset, std::int64_t now_seconds);

// The distinct source applications, by name with ASCII letters folded, then as stored.
Result<std::vector<SourceApp>> list_sources(Connection& connection);
// The index list_sources walks, made at open when missing (no schema change: older builds
// open the file as before and keep the index in step).
Result<> ensure_sources_index(Connection& connection);

// The search text's words, lower-cased, as a compact JSON array of strings.
std::string search_words_json(std::string_view text);

}  // namespace quill::store
