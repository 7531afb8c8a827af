#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "store/search.h"
#include "store/sqlite.h"

struct sqlite3_blob;

namespace quill::store {

// Up to one candidate in this many clips, the candidates are put in order by looking each one
// up; with more, walking every clip in order costs less.
inline constexpr std::int64_t kLookUpBelowShare = 8;

// What one search looks for, worked out once when it starts.
struct SearchPlan {
    // No filter at all: the plain listing.
    bool plain = false;
    // Distinct, as the filter's JSON array of the search text gives them back.
    std::vector<std::string> words;
    // Ascending; every matching clip is among them. Absent when every clip within the
    // filters must be checked.
    std::optional<std::vector<std::int64_t>> candidates;
    std::string kind;
    std::optional<std::int64_t> space;
    std::string source;
    TimeBounds bounds{};
    // A clip's text read as raw bytes is its text only in a UTF-8 database.
    bool utf8 = true;
    // Walk `search_heads`, where the first bytes of a clip's texts settle many clips without
    // reading them (most when a word is in nearly every clip); the rest are checked whole.
    bool heads = false;
};

// What the heads of a clip's searched texts tell about the plan's words.
enum class HeadVerdict { Match, NoMatch, Check };

// Whether the heads settle nearly all of the newest clips, so that a complete list walks them
// instead of reading every clip's texts in one pass on several threads.
Result<bool> heads_settle_most(Connection& connection, const SearchPlan& plan);

Result<SearchPlan> make_search_plan(Connection& connection, const SearchRequest& request, std::int64_t now_seconds);

// A clip's time when it passes the plan's filters (kind, space, source, period); nothing when
// it does not, or is gone. Read from an index, not from the clip's row.
Result<std::optional<std::int64_t>> filtered_time(Connection& connection, const SearchPlan& plan, std::int64_t id);

// Whether the plan narrows the clips by anything but words (kind, space, source, period).
bool has_column_filters(const SearchPlan& plan);

// The exact rule on a row that holds the search text, the folded title and the source text
// in three columns from `first_column` on.
bool words_occur(const SearchPlan& plan, const Statement& row, int first_column);

// The verdict of the heads in three columns from `first_column` on (as `head_columns()` gives
// them): every word in one of them, a word missing from heads that are whole texts, or neither,
// when the clip must be checked whole.
HeadVerdict judge_heads(const SearchPlan& plan, const Statement& row, int first_column);

// Checks clips against the plan's words with the exact rule: every word a byte-wise
// substring of the search text, the folded title or the source text. Reads a long search
// text a piece at a time and stops once every word was seen, as most of a search's time goes
// to reading long texts. Use it inside one read transaction and drop it before that ends.
class WordCheck {
public:
    WordCheck(Connection& connection, const SearchPlan& plan);
    WordCheck(const WordCheck&) = delete;
    WordCheck& operator=(const WordCheck&) = delete;
    ~WordCheck();

    Result<bool> matches(std::int64_t id);

private:
    // Which words occur in the clip's search text; nothing when it cannot be read in pieces.
    std::optional<std::vector<bool>> find_in_search(std::int64_t id);
    bool open(std::int64_t id);
    void close();

    Connection& connection_;
    const SearchPlan& plan_;
    sqlite3_blob* blob_ = nullptr;
    std::string window_;
};

}  // namespace quill::store
