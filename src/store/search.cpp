#include "store/search.h"

#include <sqlite3.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <limits>

#include "core/unicode.h"
#include "store/history_totals.h"
#include "store/search_index.h"

namespace quill::store {
namespace {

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

// Both walk the filters' order, the plain listing's: time, then identifier, descending.
// ?1, ?2 the last clip read (time, id); ?3..?4 the time range; ?5 kind, ?6 space or NULL,
// ?7 source; ?8 how many. Rich text counts as text; a preview kind counts as the kind it names.
constexpr std::string_view kFilteredPart = R"sql(
SELECT time, id FROM clips INDEXED BY search_filters
WHERE time <= ?1 AND (time < ?1 OR id < ?2)
  AND time >= ?3 AND time < ?4
  AND (?5 = '' OR kind = ?5 OR preview_kind = ?5 OR (?5 = 'text' AND kind = 'rich'))
  AND (?6 IS NULL OR space = ?6)
  AND (?7 = '' OR source = ?7)
ORDER BY time DESC, id DESC LIMIT ?8
)sql";
// One candidate's place in the list, when it passes the filters: ?1 the identifier, the rest
// as above.
constexpr std::string_view kCandidate = R"sql(
SELECT time FROM clips INDEXED BY search_by_id
WHERE id = ?1 AND time >= ?3 AND time < ?4
  AND (?5 = '' OR kind = ?5 OR preview_kind = ?5 OR (?5 = 'text' AND kind = 'rich'))
  AND (?6 IS NULL OR space = ?6)
  AND (?7 = '' OR source = ?7)
)sql";
constexpr std::string_view kPlainFirstPart = "SELECT time, id FROM clips ORDER BY time DESC, id DESC LIMIT ?3";
constexpr std::string_view kPlainPart =
    "SELECT time, id FROM clips WHERE time <= ?1 AND (time < ?1 OR id < ?2) ORDER BY time DESC, id DESC LIMIT ?3";

// Clips walked per read transaction: a few milliseconds at most, also when every one of them
// has to be checked against the words.
constexpr int kPartRows = 1024;
// Up to one candidate in this many clips, the candidates are put in order by looking each one
// up; with more, walking every clip in order costs less.
constexpr std::int64_t kLookUpBelowShare = 8;
// Times the complete list starts again after another connection's commit before it reads
// everything in one transaction.
constexpr int kRestarts = 2;

// Whether the word is a byte-wise substring of one of the texts, as instr(text, word) > 0
// tells for UTF-8 text; an empty word occurs in every text.
bool occurs_in(std::string_view word, const Statement& row, int first_column = 0) {
    for (int column = first_column; column < 3; ++column) {
        if (row.is_null(column)) continue;
        std::string_view text = row.text_view(column);
        if (word.empty() || ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr) return true;
    }
    return false;
}

Result<std::int64_t> data_version(Connection& connection) { return connection.query_int("PRAGMA data_version"); }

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

// Reads clips' search text a piece at a time, so that a long text in which every word comes
// early is not read to its end (most of a search's time goes to reading long texts).
class ClipSearch::PieceReader {
public:
    explicit PieceReader(sqlite3* db) : db_(db) {}
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;
    ~PieceReader() { close(); }

    // Which words occur in the clip's search text; nothing when the row cannot be read this
    // way (gone, or a value that is not text).
    std::optional<std::vector<bool>> find(std::int64_t id, const std::vector<std::string>& words) {
        if (!open(id)) return std::nullopt;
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
            std::memmove(window_.data(), window_.data() + window_.size() - kept, kept);
        }
        return found;
    }

private:
    static constexpr int kPieceBytes = 4096;

    bool open(std::int64_t id) {
        int rc = blob_ != nullptr ? sqlite3_blob_reopen(blob_, id)
                                  : sqlite3_blob_open(db_, "main", "clips", "search", id, 0, &blob_);
        if (rc == SQLITE_OK) return true;
        close();
        return false;
    }
    void close() {
        if (blob_ != nullptr) sqlite3_blob_close(blob_);
        blob_ = nullptr;
    }

    sqlite3* db_;
    sqlite3_blob* blob_ = nullptr;
    std::string window_;
};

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

Result<ClipSearch> ClipSearch::start(Connection& connection, const SearchRequest& request,
                                     std::optional<std::int64_t> now_seconds) {
    ClipSearch search;
    auto read = ReadTransaction::begin(connection);
    if (!read) return fail(read.error());
    auto version = data_version(connection);
    if (!version) return fail(version.error());
    search.data_version_ = *version;
    if (is_unfiltered(request)) {
        search.plain_ = true;
    } else {
        auto bounds = period_bounds(connection, request.date_preset, now_seconds.value_or(current_seconds()));
        if (!bounds) return fail(bounds.error());
        search.bounds_ = *bounds;
        // Rows at the upper bound are outside the range, so starting there leaves none out.
        search.after_.emplace(bounds->upper, std::numeric_limits<std::int64_t>::max());
        auto words = distinct_words(connection, request.text);
        if (!words) return fail(words.error());
        search.words_ = std::move(*words);
        if (!search.words_.empty()) {
            auto candidates = search_candidates(connection, search.words_);
            if (!candidates) return fail(candidates.error());
            search.candidates_ = std::move(*candidates);
            if (search.candidates_ && search.candidates_->empty()) search.done_ = true;
        }
        search.kind_ = request.kind;
        search.space_ = request.space;
        search.source_ = request.source;
        if (search.candidates_ && !search.done_) {
            auto totals = read_history_totals(connection);
            if (!totals) return fail(totals.error());
            if (static_cast<std::int64_t>(search.candidates_->size()) * kLookUpBelowShare <= totals->clips) {
                if (auto ordered = search.order_candidates(connection); !ordered) return fail(ordered.error());
            }
        }
        auto encoding = connection.cached("PRAGMA encoding");
        if (!encoding) return fail(encoding.error());
        if (auto row = (*encoding)->step(); !row) return fail(row.error());
        // Pieces are raw bytes, which are the text only in a UTF-8 database.
        search.utf8_ = (*encoding)->text_view(0) == "UTF-8";
    }
    if (auto ended = read->end(); !ended) return fail(ended.error());
    return search;
}

Result<std::vector<std::int64_t>> ClipSearch::next(Connection& connection, std::size_t count) {
    std::vector<std::int64_t> ids;
    while (!done_ && ids.size() < count) {
        if (auto read = read_part(connection, count, ids); !read) return fail(read.error());
    }
    return ids;
}

Result<> ClipSearch::order_candidates(Connection& connection) {
    auto statement = connection.cached(kCandidate);
    if (!statement) return fail(statement.error());
    Statement& row = **statement;
    std::vector<std::pair<std::int64_t, std::int64_t>> placed;
    for (std::int64_t id : *candidates_) {
        row.bind(1, id).bind(3, bounds_.lower).bind(4, bounds_.upper).bind(5, kind_).bind(6, space_).bind(7, source_);
        auto found = row.step();
        if (!found) return fail(found.error());
        if (*found) placed.emplace_back(row.int64(0), id);
        row.reset();
    }
    std::sort(placed.begin(), placed.end(), std::greater<>());
    ordered_.emplace();
    ordered_->reserve(placed.size());
    for (const auto& [time, id] : placed) ordered_->push_back(id);
    if (ordered_->empty()) done_ = true;
    return {};
}

Result<> ClipSearch::read_part(Connection& connection, std::size_t count, std::vector<std::int64_t>& out) {
    auto read = ReadTransaction::begin(connection);
    if (!read) return fail(read.error());
    auto version = data_version(connection);
    if (!version) return fail(version.error());
    if (*version != data_version_) changed_ = true;
    if (ordered_) {
        if (auto checked = check_ordered(connection, count, out); !checked) return checked;
        return read->end();
    }

    auto walk = connection.cached(plain_ ? (after_ ? kPlainPart : kPlainFirstPart) : kFilteredPart);
    if (!walk) return fail(walk.error());
    Statement& rows = **walk;
    if (after_) rows.bind(1, after_->first).bind(2, after_->second);
    if (plain_) {
        rows.bind(3, kPartRows);
    } else {
        rows.bind(3, bounds_.lower).bind(4, bounds_.upper).bind(5, kind_).bind(6, space_).bind(7, source_).bind(8, kPartRows);
    }
    // Closed before the read transaction ends.
    std::optional<PieceReader> pieces;
    if (!words_.empty() && utf8_) pieces.emplace(connection.handle());
    int walked = 0;
    while (out.size() < count) {
        auto row = rows.step();
        if (!row) return fail(row.error());
        if (!*row) break;
        ++walked;
        std::int64_t id = rows.int64(1);
        after_.emplace(rows.int64(0), id);
        if (candidates_ && !std::binary_search(candidates_->begin(), candidates_->end(), id)) continue;
        if (!words_.empty()) {
            auto found = matches(connection, pieces ? &*pieces : nullptr, id);
            if (!found) return fail(found.error());
            if (!*found) continue;
        }
        out.push_back(id);
    }
    // A part cut short by `count` may have rows left; one that ran out of rows ends the walk.
    if (out.size() < count && walked < kPartRows) done_ = true;
    pieces.reset();
    return read->end();
}

Result<> ClipSearch::check_ordered(Connection& connection, std::size_t count, std::vector<std::int64_t>& out) {
    std::optional<PieceReader> pieces;
    if (utf8_) pieces.emplace(connection.handle());
    for (int checked = 0; checked < kPartRows && next_ < ordered_->size() && out.size() < count; ++checked) {
        std::int64_t id = (*ordered_)[next_++];
        auto found = matches(connection, pieces ? &*pieces : nullptr, id);
        if (!found) return fail(found.error());
        if (*found) out.push_back(id);
    }
    if (next_ == ordered_->size()) done_ = true;
    return {};
}

Result<bool> ClipSearch::matches(Connection& connection, PieceReader* pieces, std::int64_t id) {
    std::optional<std::vector<bool>> in_search;
    if (pieces) in_search = pieces->find(id, words_);
    if (in_search && std::find(in_search->begin(), in_search->end(), false) == in_search->end()) return true;

    // Words the search text lacks may still be in the title or the source; a row the pieces
    // could not read is checked here whole.
    auto texts = connection.cached("SELECT search, folded_title, source_search FROM clips WHERE id = ?1");
    if (!texts) return fail(texts.error());
    (*texts)->bind(1, id);
    auto row = (*texts)->step();
    if (!row) return fail(row.error());
    if (!*row) return false;
    for (std::size_t i = 0; i < words_.size(); ++i) {
        if (in_search && (*in_search)[i]) continue;
        if (!occurs_in(words_[i], **texts, in_search ? 1 : 0)) return false;
    }
    return true;
}

Result<std::vector<std::int64_t>> list_clips(Connection& connection, const SearchRequest& request,
                                             std::optional<std::int64_t> now_seconds) {
    if (is_unfiltered(request)) return list_all_clips(connection);
    for (int attempt = 0;; ++attempt) {
        // The last attempt holds one read transaction throughout, so no commit can come between.
        std::optional<ReadTransaction> whole;
        if (attempt == kRestarts) {
            auto read = ReadTransaction::begin(connection);
            if (!read) return fail(read.error());
            whole.emplace(std::move(*read));
        }
        auto search = ClipSearch::start(connection, request, now_seconds);
        if (!search) return fail(search.error());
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
        sources.push_back({statement->text(0), statement->text(1)});
    }
}

}  // namespace quill::store
