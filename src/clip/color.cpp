/*
 * Recognises a text that consists of one hexadecimal colour and turns it into four 8-bit channels,
 * giving up at the first character that rules a colour out.
 */
#include "clip/color.h"

#include <array>

#include "core/unicode.h"

namespace quill::clip {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // No digit has this value, so a negative result marks the end of the digits.
    return -1;
}

}  // namespace

std::optional<Rgba> parse_hex_color(std::string_view text) {
    // Same as trimming both ends first, but a long text that is no colour is refused
    // without a scan of its whole tail.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        // next_char moves next, not start, so start is left on the first character that is not
        // white space.
        if (!unicode::is_white_space(unicode::next_char(text, next))) break;
        start = next;
    }
    if (start == text.size() || text[start] != '#') return std::nullopt;

    std::array<int, 8> values{};
    std::size_t count = 0;
    std::size_t pos = start + 1;
    for (; pos < text.size(); ++pos) {
        int value = hex_value(text[pos]);
        if (value < 0) break;
        // A ninth digit ends the scan at once, before it could be written past the array.
        if (count == values.size()) return std::nullopt;
        values[count++] = value;
    }
    if (count != 3 && count != 4 && count != 6 && count != 8) return std::nullopt;
    if (!unicode::trim(text.substr(pos)).empty()) return std::nullopt;

    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    bool pairs = count >= 6;
    std::size_t channel_count = pairs ? count / 2 : count;
    for (std::size_t c = 0; c < channel_count; ++c) {
        // Multiplying by 17 repeats a digit: "#f80" gives 255, 136, 0, while "#ff8000" gives 255,
        // 128, 0. Without alpha digits the fourth channel keeps its 255.
        int value = pairs ? values[2 * c] * 16 + values[2 * c + 1] : values[c] * 17;
        channels[c] = static_cast<std::uint8_t>(value);
    }
    return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace quill::clip
