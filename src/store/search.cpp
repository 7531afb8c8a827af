#include "store/search.h"

#include <sqlite3.h>
#include <string.h>

#include <chrono>
#include <limits>

#include "core/unicode.h"

namespace quill::store {
namespace {

// Its order must stay the plain listing's, so that turning a filter off never reorders clips.
// ?1 words as a JSON array, ?2 kind, ?3 space or NULL, ?4 source, ?5..?6 time range.
// Rich text counts as text; a preview kind counts as the kind it names.
#define QUILL_FILTER_QUERY(CLIPS)                                                                      \
    "WITH words AS MATERIALIZED (SELECT DISTINCT value FROM json_each(?1))\n"                          \
    "SELECT id FROM " CLIPS                                                                            \
    "\n"                                                                                               \
    "WHERE (?2 = '' OR kind = ?2 OR preview_kind = ?2 OR (?2 = 'text' AND kind = 'rich'))\n"           \
    "  AND (?3 IS NULL OR space = ?3)\n"                                                               \
    "  AND (?4 = '' OR source = ?4)\n"                                                                 \
    "  AND time >= ?5 AND time < ?6\n"                                                                 \
    "  AND NOT EXISTS (\n"                                                                             \
    "    SELECT 1 FROM words WHERE NOT quill_occurs_in(value, search, folded_title, source_search))\n" \
    "ORDER BY time DESC, id DESC"

// Over all time a scan of the table in storage order and a sort of the matches beats walking
// the `recent` index with a lookup per clip; a period reads only its part of the index.
constexpr std::string_view kFilterAllTime = QUILL_FILTER_QUERY("clips NOT INDEXED");
constexpr std::string_view kFilterPeriod = QUILL_FILTER_QUERY("clips");
#undef QUILL_FILTER_QUERY

// Local midnight ?2 and ?3 days from the day of ?1 (seconds), as epoch milliseconds.
constexpr std::string_view kPeriodBounds = R"sql(
SELECT unixepoch(?1, 'unixepoch', 'localtime', 'start of day', ?2, 'utc') * 1000,
       unixepoch(?1, 'unixepoch', 'localtime', 'start of day', ?3, 'utc') * 1000
)sql";

constexpr std::string_view kSources = R"sql(
SELECT source,
       CASE WHEN count(DISTINCT nullif(bundle, '')) = 1 THEN max(nullif(bundle, '')) ELSE '' END
FROM clips
GROUP BY source
ORDER BY source COLLATE NOCASE, source
)sql";

// quill_occurs_in(word, text...): whether the word is a byte-wise substring of any of the texts,
// as instr(text, word) > 0 tells for UTF-8 text. memmem instead of a comparison at every
// character, and one call for the three columns, roughly halve the time of a search.
void occurs_in_function(sqlite3_context* context, int count, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const void* word = sqlite3_value_text(arguments[0]);
    auto word_size = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    for (int i = 1; i < count; ++i) {
        if (sqlite3_value_type(arguments[i]) == SQLITE_NULL) continue;
        const void* text = sqlite3_value_text(arguments[i]);
        auto text_size = static_cast<std::size_t>(sqlite3_value_bytes(arguments[i]));
        if (word_size == 0 || (text != nullptr && word != nullptr && ::memmem(text, text_size, word, word_size))) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

// The filter query, with its function registered on first use. Registering again later would
// expire every prepared statement of the connection, so it happens only when preparing finds
// the function missing.
Result<CachedStatement> filter_statement(Connection& connection, std::string_view sql) {
    if (auto statement = connection.cached(sql)) return statement;
    int rc = sqlite3_create_function_v2(connection.handle(), "quill_occurs_in", -1,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                        occurs_in_function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(connection.error_from(rc));
    return connection.cached(sql);
}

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

Result<std::vector<std::int64_t>> collect_ids(Statement& statement) {
    std::vector<std::int64_t> ids;
    for (;;) {
        auto row = statement.step();
        if (!row) return fail(row.error());
        if (!*row) return ids;
        ids.push_back(statement.int64(0));
    }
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

Result<std::vector<std::int64_t>> list_clips(Connection& connection, const SearchRequest& request,
                                             std::optional<std::int64_t> now_seconds) {
    if (is_unfiltered(request)) return list_all_clips(connection);

    auto bounds = period_bounds(connection, request.date_preset, now_seconds.value_or(current_seconds()));
    if (!bounds) return fail(bounds.error());

    bool all_time = effective_preset(request.date_preset) == kAllTime;
    auto statement = filter_statement(connection, all_time ? kFilterAllTime : kFilterPeriod);
    if (!statement) return fail(statement.error());
    (*statement)
        ->bind(1, search_words_json(request.text))
        .bind(2, request.kind)
        .bind(3, request.space)
        .bind(4, request.source)
        .bind(5, bounds->lower)
        .bind(6, bounds->upper);
    return collect_ids(**statement);
}

Result<std::vector<SourceApp>> list_sources(Connection& connection) {
    auto statement = connection.prepare(kSources);
    if (!statement) return fail(statement.error());
    std::vector<SourceApp> sources;
    for (;;) {
        auto row = statement->step();
        if (!row) return fail(row.error());
        if (!*row) return sources;
        sources.push_back({statement->text(0), statement->text(1)});
    }
}

}  // namespace quill::store
