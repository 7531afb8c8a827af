#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Why a card matched a search: where the words occur in its texts, and which part of a long
// text to show so that the first of them is in view. Offsets are bytes of the UTF-8 text.
namespace quill::panel {

struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const TextRange&) const = default;
};

// The words as the history's search takes them: split at white space, each lower-cased.
std::vector<std::string> search_words(std::string_view search_text);

// Every place in `text` where one of the words occurs, compared as the search compares (the
// text lower-cased, then byte for byte); in order, overlapping places merged.
std::vector<TextRange> match_ranges(std::string_view text, std::span<const std::string> words);

// The text a card shows and the places to mark in it.
struct MatchExcerpt {
    std::string text;
    std::vector<TextRange> ranges;

    bool operator==(const MatchExcerpt&) const = default;
};

// The leading mark of an excerpt that does not start at the beginning.
inline constexpr std::string_view kExcerptMark = "…";

// `text` as it is when its first match lies within the first `shown_lines` lines (a paragraph
// wraps every `line_chars` characters), or when nothing matches; otherwise "…" and the text
// from the line before the first match's, at a word's start, so the match shows near the top.
MatchExcerpt match_excerpt(std::string_view text, std::span<const std::string> words, std::size_t shown_lines,
                           std::size_t line_chars);

}  // namespace quill::panel
