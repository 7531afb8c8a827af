/*
 * Decodes, checks, lower-cases and splits UTF-8 text with ICU. The scans step through next_char(),
 * which moves a byte position past one character, so they agree on where characters begin and on
 * how invalid bytes count. Lower-casing takes a shortcut for ASCII; other text goes through
 * UTF-16, which ICU's string mapping needs, and comes back through append_utf8(). Functions that
 * return views point into the caller's text, which must outlive them.
 */
#include "core/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace quill::unicode {

// Needs pos < text.size(), which the loops here check before each call. Positions pass through
// int32_t, so the text's size must fit in one.
char32_t next_char(std::string_view text, std::size_t& pos) {
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(pos);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    // The macro may have moved i over several bytes of a broken sequence; that is dropped and pos
    // moves by one. The bytes E2 82 41 therefore give U+FFFD, U+FFFD and "A".
    if (c < 0) {
        pos += 1;
        return 0xFFFD;
    }
    pos = static_cast<std::size_t>(i);
    return static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
    // Surrogates and values above U+10FFFF have no UTF-8 form; U+FFFD is written in their place.
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(buffer, static_cast<std::size_t>(length));
}

bool valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto byte = static_cast<unsigned char>(text[pos]);
        // ASCII bytes are valid by themselves and skip the decoder.
        if (byte < 0x80) {
            ++pos;
            continue;
        }
        UChar32 c = 0;
        int32_t i = static_cast<int32_t>(pos);
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
        if (c < 0) return false;
        pos = static_cast<std::size_t>(i);
    }
    return true;
}

namespace {

std::string lower_whole(std::string_view text);

// Where a long text may be cut for lower-casing without changing the result: after a white
// space character, which no casing context (the final sigma's) reaches across.
std::size_t cut_after_white_space(std::string_view text, std::size_t from) {
    // next_char() has already moved pos behind the character, so the white space stays with the
    // piece before the cut. A start inside a sequence does no harm: its trailing bytes decode to
    // U+FFFD, which is not white space, and the scan goes on to the next whole character.
    for (std::size_t pos = from; pos < text.size();) {
        char32_t c = next_char(text, pos);
        if (is_white_space(c)) return pos;
    }
    return text.size();
}

}  // namespace

std::string lower(std::string_view text) {
    // A long text goes a piece at a time, so the UTF-16 copies it needs stay small.
    constexpr std::size_t kPiece = 1 << 20;
    // Text of up to 2 MiB goes in one piece. Longer text is cut at the first white space at least
    // 1 MiB after each start; without any, the rest becomes a single piece.
    if (text.size() <= 2 * kPiece) return lower_whole(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start + kPiece >= text.size() ? text.size() : cut_after_white_space(text, start + kPiece);
        out += lower_whole(text.substr(start, end - start));
        start = end;
    }
    return out;
}

std::string lower_owned(std::string&& text) {
    // The whole text is checked before a byte changes, so lower() still gets the original when a
    // non-ASCII byte turns up late.
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) return lower(std::string_view(text));
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return std::move(text);
}

namespace {

std::string lower_whole(std::string_view text) {
    bool ascii = true;
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string out(text);
        for (char& ch : out)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return out;
    }

    std::u16string wide;
    // Enough for any input: a four-byte character takes two UTF-16 units, and shorter or invalid
    // input takes at most one unit per byte.
    wide.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = next_char(text, pos);
        if (c > 0xFFFF) {
            wide += static_cast<char16_t>(U16_LEAD(c));
            wide += static_cast<char16_t>(U16_TRAIL(c));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    // The root locale gives the language-neutral full mapping (final sigma included).
    std::u16string lowered(wide.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                     reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()), "", &status);
    // On overflow ICU returns the length it needs, and the second call gets exactly that. No room
    // is then left for a terminating zero, which ICU reports as a warning and U_FAILURE does not
    // count.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lowered.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length =
            u_strToLower(reinterpret_cast<UChar*>(lowered.data()), length, reinterpret_cast<const UChar*>(wide.data()),
                         static_cast<int32_t>(wide.size()), "", &status);
    }
    // If ICU fails for another reason, the text comes back as it was.
    if (U_FAILURE(status)) return std::string(text);
    lowered.resize(static_cast<std::size_t>(length));

    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < lowered.size();) {
        UChar32 c = 0;
        U16_NEXT(lowered.data(), i, lowered.size(), c);
        append_utf8(out, static_cast<char32_t>(c));
    }
    return out;
}

}  // namespace

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool has_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (is_white_space(next_char(text, pos))) return true;
    return false;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // A copy of the position is advanced, so begin stays in front of the first character that
        // is not white space.
        std::size_t next = begin;
        if (!is_white_space(next_char(text, next))) break;
        begin = next;
    }
    // The end moves behind each character that is not white space, so inner spaces stay: " a b "
    // has begin 1 and end 4, giving "a b". Text of white space alone leaves end at begin, an empty
    // view.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        if (!is_white_space(next_char(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        // Kept because next_char() moves pos on: a word starts or ends in front of the character
        // just read.
        std::size_t here = pos;
        bool white = is_white_space(next_char(text, pos));
        if (white && in_word) {
            words.push_back(text.substr(start, here - start));
            in_word = false;
        } else if (!white && !in_word) {
            start = here;
            in_word = true;
        }
    }
    // A word that reaches the end of the text has no white space after it to close it.
    if (in_word) words.push_back(text.substr(start));
    return words;
}

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) next_char(text, pos);
    return count;
}

// A count beyond the text's length gives the whole text.
std::string_view prefix_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) next_char(text, pos);
    return text.substr(0, pos);
}

}  // namespace quill::unicode
