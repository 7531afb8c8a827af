/*
 * Checks clip::parse_hex_color against a table of texts, each with the colour it must give or no
 * value if it must be refused. Accepted texts are a hash and 3, 4, 6 or 8 hex digits, with white
 * space allowed around them but not inside.
 */
#include <gtest/gtest.h>

#include "clip/color.h"

namespace quill::capture {
namespace {

struct ColorCase {
    const char* name;
    const char* text;
    // No value means the text must be refused, which differs from black, a real result.
    std::optional<clip::Rgba> value;
};

class HexColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(HexColor, ParsesOnlyHashAndThreeFourSixOrEightDigits) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(clip::parse_hex_color(c.text), c.value);
}

// Short forms double each digit: "#F0A8" reads as FF 00 AA 88, or 255, 0, 170, 136. Without alpha
// digits, alpha is 255. Unicode blanks such as U+3000 are trimmed, but U+200B is not white space
// and makes the text invalid, as do fullwidth digits.
INSTANTIATE_TEST_SUITE_P(
    Color, HexColor,
    ::testing::Values(
        ColorCase{"three_digits_repeat", "#f0a", clip::Rgba{255, 0, 170, 255}},
        ColorCase{"four_digits_give_alpha", "#F0A8", clip::Rgba{255, 0, 170, 136}},
        ColorCase{"six_digits", "#102030", clip::Rgba{16, 32, 48, 255}},
        ColorCase{"eight_digits", "#102030ff", clip::Rgba{16, 32, 48, 255}},
        ColorCase{"eight_digits_alpha", "#1020307F", clip::Rgba{16, 32, 48, 127}},
        ColorCase{"mixed_case", "#aBcDeF", clip::Rgba{171, 205, 239, 255}},
        ColorCase{"blanks_trimmed", " \t#000\n", clip::Rgba{0, 0, 0, 255}},
        ColorCase{"unicode_blanks_trimmed", "\u3000\u00A0#fff\u2028", clip::Rgba{255, 255, 255, 255}},
        ColorCase{"line_breaks_after", "#abc\r\n\n\t", clip::Rgba{170, 187, 204, 255}},
        ColorCase{"empty", "", std::nullopt}, ColorCase{"only_blanks", " \t\n", std::nullopt},
        ColorCase{"hash_only", "#", std::nullopt}, ColorCase{"one_digit", "#1", std::nullopt},
        ColorCase{"two_digits", "#12", std::nullopt}, ColorCase{"five_digits", "#12345", std::nullopt},
        ColorCase{"seven_digits", "#1234567", std::nullopt}, ColorCase{"nine_digits", "#123456789", std::nullopt},
        ColorCase{"no_hash", "123456", std::nullopt}, ColorCase{"two_hashes", "##123", std::nullopt},
        ColorCase{"non_hex_letter", "#12g", std::nullopt}, ColorCase{"blank_inside", "#12 3", std::nullopt},
        ColorCase{"fullwidth_digits", "#１２３", std::nullopt}, ColorCase{"text_after", "#fff is white", std::nullopt},
        ColorCase{"zero_width_space_is_not_white_space", "\u200B#fff", std::nullopt}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace quill::capture
