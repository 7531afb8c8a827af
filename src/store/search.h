#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
// `now_seconds` (seconds since the epoch), or to the current time.
Result<std::vector<std::int64_t>> list_clips(Connection& connection, const SearchRequest& request,
                                             std::optional<std::int64_t> now_seconds = std::nullopt);

// Local-midnight bounds of a period, worked out by SQLite in the process's time zone.
Result<TimeBounds> period_bounds(Connection& connection, int date_preset, std::int64_t now_seconds);

// The distinct source applications, by name with ASCII letters folded, then as stored.
Result<std::vector<SourceApp>> list_sources(Connection& connection);

// The search text's words, lower-cased, as a compact JSON array of strings.
std::string search_words_json(std::string_view text);

}  // namespace quill::store
