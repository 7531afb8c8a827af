#include "panel/match_text.h"

#include <algorithm>

#include "core/unicode.h"

namespace quill::panel {

std::vector<std::string> search_words(std::string_view search_text) {
    std::vector<std::string> words;
    for (std::string_view word : unicode::split_words(search_text)) {
        std::string lowered = unicode::lower(word);
        if (std::ranges::find(words, lowered) == words.end()) words.push_back(std::move(lowered));
    }
    return words;
}

std::vector<TextRange> match_ranges(std::string_view text, std::span<const std::string> words) {
    std::vector<TextRange> found;
    if (words.empty() || text.empty()) return found;
    // The text lower-cased a character at a time, with the place in `text` each lowered byte
    // came from: one character may lower to several, of another length.
    std::string lowered;
    std::vector<std::size_t> from;
    lowered.reserve(text.size());
    from.reserve(text.size() + 1);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        if (auto byte = static_cast<unsigned char>(text[pos]); byte < 0x80) {
            lowered += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
            from.push_back(start);
            ++pos;
            continue;
        }
        (void)unicode::next_char(text, pos);
        std::string one = unicode::lower(text.substr(start, pos - start));
        lowered += one;
        from.insert(from.end(), one.size(), start);
    }
    from.push_back(text.size());
    // The end of the character a lowered byte belongs to.
    auto end_of = [&](std::size_t lowered_end) {
        std::size_t start = from[lowered_end - 1];
        std::size_t pos = start;
        (void)unicode::next_char(text, pos);
        return pos;
    };
    for (const std::string& word : words) {
        if (word.empty()) continue;
        for (std::size_t at = lowered.find(word); at != std::string::npos; at = lowered.find(word, at + 1))
            found.push_back({from[at], end_of(at + word.size())});
    }
    std::ranges::sort(found, {}, &TextRange::begin);
    std::vector<TextRange> merged;
    for (const TextRange& range : found) {
        if (!merged.empty() && range.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    return merged;
}

namespace {

// The wrapped line `offset` falls on, and where that line starts, as a card would wrap
// `text` every `line_chars` characters.
struct LinePlace {
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t previous_start = 0;
};

LinePlace line_of(std::string_view text, std::size_t offset, std::size_t line_chars) {
    LinePlace place;
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < offset && pos < text.size();) {
        char32_t c = unicode::next_char(text, pos);
        if (c == U'\n' || ++chars == line_chars) {
            ++place.line;
            // An empty line gives no context: the one before it does.
            if (chars > 0 || c != U'\n') place.previous_start = place.start;
            place.start = pos;
            chars = 0;
        }
    }
    return place;
}

}  // namespace

MatchExcerpt match_excerpt(std::string_view text, std::span<const std::string> words, std::size_t shown_lines,
                           std::size_t line_chars) {
    MatchExcerpt out{std::string(text), match_ranges(text, words)};
    if (out.ranges.empty() || line_chars == 0) return out;
    std::size_t first = out.ranges.front().begin;
    LinePlace match = line_of(text, first, line_chars);
    if (match.line < shown_lines) return out;
    // One line of context before the match, from the start of a word.
    std::size_t start = match.previous_start;
    if (start > 0 && !unicode::is_white_space(static_cast<unsigned char>(text[start - 1])) && text[start - 1] != '\n') {
        std::size_t space = text.find_first_of(" \t\n", start);
        if (space != std::string_view::npos && space < first) start = space;
    }
    while (start < first && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) ++start;
    if (start == 0) return out;
    out.text = std::string(kExcerptMark);
    out.text += text.substr(start);
    std::vector<TextRange> shifted;
    for (const TextRange& range : out.ranges) {
        if (range.end <= start) continue;
        std::size_t begin = std::max(range.begin, start);
        shifted.push_back({begin - start + kExcerptMark.size(), range.end - start + kExcerptMark.size()});
    }
    out.ranges = std::move(shifted);
    return out;
}

}  // namespace quill::panel
