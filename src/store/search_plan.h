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
};

Result<SearchPlan> make_search_plan(Connection& connection, const SearchRequest& request, std::int64_t now_seconds);

// A clip's time when it passes the plan's filters (kind, space, source, period); nothing when
// it does not, or is gone. Read from an index, not from the clip's row.
Result<std::optional<std::int64_t>> filtered_time(Connection& connection, const SearchPlan& plan, std::int64_t id);

// Whether the plan narrows the clips by anything but words (kind, space, source, period).
bool has_column_filters(const SearchPlan& plan);

// The exact rule on a row that holds the search text, the folded title and the source text
// in three columns from `first_column` on.
bool words_occur(const SearchPlan& plan, const Statement& row, int first_column);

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
