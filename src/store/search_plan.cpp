#include "store/search_plan.h"

#include <sqlite3.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "store/history_totals.h"
#include "store/search_index.h"

namespace quill::store {
namespace {

// Bounds what one blob read fetches, so a long text whose words all occur near its start is not
// read to its end.
constexpr int kPieceBytes = 4096;

// ?1 the identifier, ?2..?3 the time range, ?4 kind, ?5 space or NULL, ?6 source. Rich text
// counts as text; a preview kind counts as the kind it names.
constexpr std::string_view kFilteredTime = R"sql(
SELECT time FROM clips INDEXED BY search_by_id
WHERE id = ?1 AND time >= ?2 AND time < ?3
  AND (?4 = '' OR kind = ?4 OR preview_kind = ?4 OR (?4 = 'text' AND kind = 'rich'))
  AND (?5 IS NULL OR space = ?5)
  AND (?6 = '' OR source = ?6)
)sql";

// Whether the word is a byte-wise substring of one of the texts, as instr(text, word) > 0
// tells for UTF-8 text; an empty word occurs in every text.
bool occurs_in(std::string_view word, const Statement& row, int first_column, int end_column) {
    for (int column = first_column; column < end_column; ++column) {
        // NULL holds no text, so even an empty word is not found in it, just as instr gives NULL
        // there.
        if (row.is_null(column)) continue;
        std::string_view text = row.text_view(column);
        if (word.empty() || ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr) return true;
    }
    return false;
}

// The distinct words as the filter's JSON array gives them back.
Result<std::vector<std::string>> distinct_words(Connection& connection, std::string_view text) {
    auto statement = connection.cached("SELECT DISTINCT value FROM json_each(?1)");
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, search_words_json(text));
    std::vector<std::string> words;
    for (;;) {
        auto row = (*statement)->step();
        if (!row) return fail(row.error());
        if (!*row) return words;
        words.push_back((*statement)->text(0));
    }
}

// Newest clips looked at to choose the heads for a complete list: they serve when at most one in
// this many needs its texts read whole.
constexpr int kHeadsSample = 64;
constexpr int kHeadsCheckShare = 16;

const std::string& heads_sample() {
    static const std::string sql = "SELECT id, " + head_columns() +
                                   " FROM clips INDEXED BY search_heads ORDER BY time DESC, id DESC LIMIT ?1";
    return sql;
}

// Whether the connection can walk `search_heads`: its statement prepares (once a connection).
Result<bool> heads_usable(Connection& connection) {
    if (connection.cached(heads_sample())) return true;
    // A connection that did not open the history itself may find a file without the index.
    auto exists = connection.query_int("SELECT count(*) FROM pragma_index_info('search_heads')");
    if (!exists) return fail(exists.error());
    if (*exists == 0) return false;
    auto again = connection.cached(heads_sample());
    if (!again) return fail(again.error());
    return true;
}

// Blob reads return the bytes as stored, so comparing them with UTF-8 words works only when the
// database itself is UTF-8; SQLite can also store text as UTF-16.
Result<bool> utf8_database(Connection& connection) {
    auto encoding = connection.cached("PRAGMA encoding");
    if (!encoding) return fail(encoding.error());
    if (auto row = (*encoding)->step(); !row) return fail(row.error());
    return (*encoding)->text_view(0) == "UTF-8";
}

}  // namespace

Result<SearchPlan> make_search_plan(Connection& connection, const SearchRequest& request, std::int64_t now_seconds) {
    SearchPlan plan;
    if (is_unfiltered(request)) {
        plan.plain = true;
        return plan;
    }
    auto bounds = period_bounds(connection, request.date_preset, now_seconds);
    if (!bounds) return fail(bounds.error());
    plan.bounds = *bounds;
    auto words = distinct_words(connection, request.text);
    if (!words) return fail(words.error());
    plan.words = std::move(*words);
    if (!plan.words.empty()) {
        auto candidates = search_candidates(connection, plan.words);
        if (!candidates) return fail(candidates.error());
        plan.candidates = std::move(*candidates);
    }
    auto utf8 = utf8_database(connection);
    if (!utf8) return fail(utf8.error());
    plan.utf8 = *utf8;
    plan.kind = request.kind;
    plan.space = request.space;
    plan.source = request.source;
    if (plan.words.empty() || !plan.utf8) return plan;

    // Few candidates are looked up one by one; with many, or none to go by, every clip within
    // the filters is walked, through the heads, which settle a clip for less than reading it.
    if (plan.candidates) {
        auto totals = read_history_totals(connection);
        if (!totals) return fail(totals.error());
        if (static_cast<std::int64_t>(plan.candidates->size()) * kLookUpBelowShare <= totals->clips) return plan;
    }
    auto heads = heads_usable(connection);
    if (!heads) return fail(heads.error());
    plan.heads = *heads;
    return plan;
}

Result<bool> heads_settle_most(Connection& connection, const SearchPlan& plan) {
    if (!plan.heads) return false;
    auto rows = connection.cached(heads_sample());
    if (!rows) return fail(rows.error());
    (*rows)->bind(1, kHeadsSample);
    int sampled = 0;
    int to_check = 0;
    for (;;) {
        auto row = (*rows)->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        ++sampled;
        std::int64_t id = (*rows)->int64(0);
        if (plan.candidates && !std::binary_search(plan.candidates->begin(), plan.candidates->end(), id)) continue;
        if (judge_heads(plan, **rows, 1) == HeadVerdict::Check) ++to_check;
    }
    return sampled > 0 && to_check * kHeadsCheckShare <= sampled;
}

// Gives the clip's time, which list order needs, or nothing when the clip is gone or a filter
// rejects it. The index holds every column used here, so the table row with its long text is not
// touched.
Result<std::optional<std::int64_t>> filtered_time(Connection& connection, const SearchPlan& plan, std::int64_t id) {
    auto statement = connection.cached(kFilteredTime);
    if (!statement) return fail(statement.error());
    (*statement)
        ->bind(1, id)
        .bind(2, plan.bounds.lower)
        .bind(3, plan.bounds.upper)
        .bind(4, plan.kind)
        .bind(5, plan.space)
        .bind(6, plan.source);
    auto row = (*statement)->step();
    if (!row) return fail(row.error());
    if (!*row) return std::nullopt;
    return (*statement)->int64(0);
}

// Bounds at both ends of the integer range count as no period filter.
bool has_column_filters(const SearchPlan& plan) {
    return !plan.kind.empty() || plan.space || !plan.source.empty() ||
           plan.bounds.lower != std::numeric_limits<std::int64_t>::min() ||
           plan.bounds.upper != std::numeric_limits<std::int64_t>::max();
}

HeadVerdict judge_heads(const SearchPlan& plan, const Statement& row, int first_column) {
    std::string_view heads[3];
    // Shorter than asked for, a head is the whole text; an empty text's head is NULL, as substr()
    // gives nothing of an empty blob.
    bool whole = true;
    for (int i = 0; i < 3; ++i) {
        heads[i] = row.blob_view(first_column + i);
        if (heads[i].size() >= static_cast<std::size_t>(kHeadBytes)) whole = false;
    }
    bool unsure = false;
    for (const std::string& word : plan.words) {
        bool found = word.empty();
        // An empty head has no bytes to point at.
        for (std::string_view head : heads)
            if (!found && !head.empty() && ::memmem(head.data(), head.size(), word.data(), word.size()) != nullptr)
                found = true;
        if (found) continue;
        if (whole) return HeadVerdict::NoMatch;
        unsure = true;
    }
    return unsure ? HeadVerdict::Check : HeadVerdict::Match;
}

// Every word must occur, but each may do so in a different one of the three columns starting at
// first_column.
bool words_occur(const SearchPlan& plan, const Statement& row, int first_column) {
    for (const std::string& word : plan.words)
        if (!occurs_in(word, row, first_column, first_column + 3)) return false;
    return true;
}

WordCheck::WordCheck(Connection& connection, const SearchPlan& plan) : connection_(connection), plan_(plan) {}

WordCheck::~WordCheck() { close(); }

Result<bool> WordCheck::matches(std::int64_t id) {
    std::optional<std::vector<bool>> in_search;
    if (plan_.utf8) in_search = find_in_search(id);
    // With every word found in the search text, the row's other columns need no query.
    if (in_search && std::find(in_search->begin(), in_search->end(), false) == in_search->end()) return true;

    // Words the search text lacks may still be in the title or the source; a clip that could
    // not be read in pieces is checked here whole.
    auto texts = connection_.cached("SELECT search, folded_title, source_search FROM clips WHERE id = ?1");
    if (!texts) return fail(texts.error());
    (*texts)->bind(1, id);
    auto row = (*texts)->step();
    if (!row) return fail(row.error());
    if (!*row) return false;
    for (std::size_t i = 0; i < plan_.words.size(); ++i) {
        if (in_search && (*in_search)[i]) continue;
        // Column 0 was already scanned to its end for this word when in_search is set, so only
        // title and source are left. For "foo bar" with foo in the search text, just bar is looked
        // for, in columns 1 and 2.
        if (!occurs_in(plan_.words[i], **texts, in_search ? 1 : 0, 3)) return false;
    }
    return true;
}

std::optional<std::vector<bool>> WordCheck::find_in_search(std::int64_t id) {
    // Opening also fails when the row is missing or its search column is NULL; matches() then
    // decides from the row itself.
    if (!open(id)) return std::nullopt;
    const auto& words = plan_.words;
    std::vector<bool> found(words.size(), false);
    std::size_t missing = words.size();
    std::size_t longest = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].empty()) {
            found[i] = true;
            --missing;
        }
        longest = std::max(longest, words[i].size());
    }
    int size = sqlite3_blob_bytes(blob_);
    std::size_t kept = 0;
    for (int offset = 0; offset < size && missing > 0;) {
        int piece = std::min(kPieceBytes, size - offset);
        window_.resize(kept + static_cast<std::size_t>(piece));
        if (sqlite3_blob_read(blob_, window_.data() + kept, piece, offset) != SQLITE_OK) {
            close();
            return std::nullopt;
        }
        offset += piece;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (found[i] || words[i].size() > window_.size()) continue;
            if (::memmem(window_.data(), window_.size(), words[i].data(), words[i].size()) != nullptr) {
                found[i] = true;
                --missing;
            }
        }
        // A word may straddle two pieces: the next window starts with the end of this one.
        kept = std::min(longest > 0 ? longest - 1 : 0, window_.size());
        // With a longest word of 5 bytes, 4 are kept: after the first 4096-byte piece the next
        // window begins at offset 4092, so a word at 4094 to 4098 is found whole. The regions may
        // overlap, hence memmove.
        std::memmove(window_.data(), window_.data() + window_.size() - kept, kept);
    }
    return found;
}

bool WordCheck::open(std::int64_t id) {
    // Reopening moves the existing handle to another row of the same column, which costs less than
    // opening a new one.
    int rc = blob_ != nullptr ? sqlite3_blob_reopen(blob_, id)
                              : sqlite3_blob_open(connection_.handle(), "main", "clips", "search", id, 0, &blob_);
    if (rc == SQLITE_OK) return true;
    // A failed reopen leaves the handle unusable; a failed open leaves none.
    close();
    return false;
}

// Clearing the pointer makes a second call harmless and lets the next open() start with a fresh
// handle.
void WordCheck::close() {
    if (blob_ != nullptr) sqlite3_blob_close(blob_);
    blob_ = nullptr;
}

}  // namespace quill::store
