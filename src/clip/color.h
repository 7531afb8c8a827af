#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quill::clip {

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const Rgba&) const = default;
};

// A text that is "#" and 3, 4, 6 or 8 ASCII hexadecimal digits once white space is
// trimmed from both ends; short forms repeat each digit ("f" is 255). Alpha defaults to 255.
std::optional<Rgba> parse_hex_color(std::string_view text);

}  // namespace quill::clip
