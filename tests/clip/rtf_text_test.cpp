/*
 * Feeds RTF source to clip::rtf_to_text and compares the UTF-8 it returns. Small documents sit in
 * one table that runs through the parameterized Converts test, while larger or random inputs are
 * built in loops by the separate tests below it. All of them go through convert, which turns
 * characters into the byte span the converter takes. An absent result means the input was not
 * accepted as RTF, which differs from a document that holds no text. The tests share no state, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <random>

#include "clip/rtf_text.h"
#include "core/unicode.h"

namespace quill::capture {
namespace {

// The span borrows the caller's bytes and is read before the call returns, so a temporary string
// is fine as an argument. A const char* is measured up to its first NUL, so a table case cannot
// hold a NUL byte; a std::string passes its full length.
std::optional<std::string> convert(std::string_view rtf) {
    return clip::rtf_to_text(std::span(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()));
}

// The name becomes part of the test's name, so it must be unique in the table and use just
// letters, digits and underscores. A text of nullopt expects refusal, whereas an empty string
// would expect a document without text.
struct RtfCase {
    const char* name;
    const char* rtf;
    std::optional<std::string> text;
};

class RtfText : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfText, Converts) {
    const RtfCase& c = GetParam();
    EXPECT_EQ(convert(c.rtf), c.text);
}

// The backslash at the end of "First line" escapes the newline after it, which makes a paragraph
// break. The bare newlines between the header lines, including the blank one, must add nothing to
// the text.
constexpr const char* kTextEditDocument =
    "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n"
    "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
    "{\\colortbl;\\red255\\green255\\blue255;}\n"
    "{\\*\\expandedcolortbl;;}\n"
    "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
    "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n"
    "\n"
    "\\f0\\fs24 \\cf0 First line\\\n"
    "Second line}";

constexpr const char* kWordDocument =
    "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff0\\deff0{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2"
    "{\\*\\panose 02020603050405020304}Times New Roman;}{\\f3\\fbidi \\froman\\fcharset2\\fprq2 Symbol;}}"
    "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\ql \\snext0 Normal;}}"
    "{\\*\\rsidtbl \\rsid1}{\\info{\\author Someone}{\\creatim\\yr2024}}"
    "{\\*\\xmlnstbl {\\xmlns1 http://schemas.microsoft.com/office/word/2003/wordml}}"
    "\\pard\\plain \\ltrpar\\ql \\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 "
    "Caf\\'e9 \\ldblquote menu\\rdblquote  \\u8211\\'96 today\\par }";

INSTANTIATE_TEST_SUITE_P(
    Rtf, RtfText,
    ::testing::Values(
        RtfCase{"not_rtf", "hello", std::nullopt}, RtfCase{"empty", "", std::nullopt},
        RtfCase{"short_magic", "{\\rt", std::nullopt}, RtfCase{"leading_blank", " {\\rtf1 x}", std::nullopt},
        RtfCase{"plain", "{\\rtf1\\ansi Hello, world.}", "Hello, world."},
        RtfCase{"par_between_and_final_dropped", "{\\rtf1 one\\par two\\par}", "one\ntwo"},
        RtfCase{"only_one_final_par_dropped", "{\\rtf1 a\\par\\par}", "a\n"},
        RtfCase{"textedit", kTextEditDocument, "First line\nSecond line"},
        RtfCase{"word", kWordDocument, "Café “menu” – today"},
        RtfCase{"line_and_tab", "{\\rtf1 a\\tab b\\line c}", "a\tb\nc"},
        RtfCase{"backslash_newline_is_par", "{\\rtf1 a\\\nb}", "a\nb"},
        RtfCase{"raw_newlines_ignored", "{\\rtf1 a\nb\r\nc}", "abc"},
        RtfCase{"unicode_skips_one", "{\\rtf1 caf\\u233?s}", "cafés"},
        RtfCase{"unicode_uc0", "{\\rtf1\\uc0 \\u1055\\u1088\\u1080\\u1074\\u1110\\u1090}", "Привіт"},
        RtfCase{"unicode_uc2_skips_escapes", "{\\rtf1\\uc2 \\u8212\\'97\\'97 x}", "— x"},
        RtfCase{"unicode_skip_counts_a_control_word", "{\\rtf1 a\\u233\\tab b}", "aéb"},
        RtfCase{"negative_unicode_surrogates", "{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
        RtfCase{"lone_surrogate_replaced", "{\\rtf1 x\\u-10179?y}", "x\uFFFDy"},
        RtfCase{"uc_restored_after_group", "{\\rtf1 {\\uc2 \\u233 xy}\\u233 z}", "éé"},
        RtfCase{"skip_stops_at_group_end", "{\\rtf1\\uc3 {\\u233}ab}", "éab"},
        RtfCase{"cp1252_escape", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "café"},
        RtfCase{"cp1251_escape", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'B3\\'f2}", "Привіт"},
        RtfCase{"default_code_page_1252", "{\\rtf1 \\'93quoted\\'94}", "“quoted”"},
        RtfCase{"raw_high_bytes_in_code_page", "{\\rtf1\\ansicpg1251 \xcf\xf0\xe8}", "При"},
        RtfCase{"font_charset",
                "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Times;}{\\f1\\fcharset204 Arial Cyr;}}"
                "\\f0 caf\\'e9 \\f1 \\'cf\\'e0}",
                "café Па"},
        RtfCase{"default_font_charset", "{\\rtf1\\deff1{\\fonttbl{\\f1\\fcharset204 Arial Cyr;}}\\'cf{\\f1\\'e0}}",
                "Па"},
        RtfCase{"double_byte_code_page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}", "あい"},
        RtfCase{"mac_roman", "{\\rtf1\\mac caf\\'8e}", "café"},
        RtfCase{"unknown_code_page_reads_as_1252", "{\\rtf1\\ansicpg4242 \\'e9}", "é"},
        RtfCase{"skipped_destinations",
                "{\\rtf1{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s1 Heading;}}"
                "{\\info{\\title T}{\\author A}}{\\*\\generator Writer;}{\\header H}{\\footer F}"
                "{\\pict\\pngblip 89504e47}{\\object{\\objdata 0102}}{\\footnote note}Body}",
                "Body"},
        RtfCase{"starred_unknown_destination", "{\\rtf1 a{\\*\\somethingnew secret {nested}}b}", "ab"},
        RtfCase{"unknown_word_keeps_text", "{\\rtf1 a{\\somethingnew text}b}", "atextb"},
        RtfCase{"nested_groups", "{\\rtf1 a{\\b b{\\i c}d}e}", "abcde"},
        RtfCase{"field_result_kept",
                "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.com\"}}{\\fldrslt{example}}} now}",
                "see example now"},
        RtfCase{"control_symbols", "{\\rtf1 a\\~b\\-c\\_d \\{x\\}\\\\}", "a\u00A0bc\u2011d {x}\\"},
        RtfCase{"named_characters", "{\\rtf1 \\ldblquote hi\\rdblquote \\emdash \\bullet}", "“hi”—•"},
        RtfCase{"table", "{\\rtf1 \\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row \\trowd c\\cell d\\cell\\row}",
                "a\tb\nc\td"},
        RtfCase{"list_text_kept", "{\\rtf1 {\\listtext\\tab\\uc0\\u8226 \\tab}Item}", "\t•\tItem"},
        RtfCase{"binary_skipped", "{\\rtf1 a\\bin3 }}}b}", "ab"},
        RtfCase{"hidden_text", "{\\rtf1 shown{\\v hidden}\\v more\\v0  again}", "shown again"},
        RtfCase{"controls_dropped", "{\\rtf1\\uc0 a\\u0 b\\'01c\\u7 }", "abc"},
        RtfCase{"after_closing_brace_ignored", "{\\rtf1 in}out", "in"},
        RtfCase{"truncated", "{\\rtf1 unfinished \\'e", "unfinished "},
        RtfCase{"unbalanced_close", "{\\rtf1 a}}}}b", "a"},
        RtfCase{"long_word_and_number", "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz123 x}", "x"},
        RtfCase{"huge_parameters", "{\\rtf1 a\\u99999999999999 b\\uc-5 c\\bin99999999999 zzz}", "ac"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Covers sizes at which recursion or fixed buffers would show. Text nested too deeply may be
// dropped, but the braces around it must still be counted.
TEST(Rtf, DeepNestingAndLongInputAreHandled) {
    std::string deep = "{\\rtf1 start";
    // "inner" is lost at this depth, yet " end" must survive. That works only if the closing
    // braces are matched against the same 200,000 opening ones; otherwise the document would seem
    // to end early or stay inside the dropped part.
    deep.append(200'000, '{');
    deep += "inner";
    deep.append(200'000, '}');
    deep += " end}";
    EXPECT_EQ(convert(deep), "start end");

    // A hundred levels must keep their text, so the depth at which text is dropped has to lie
    // above this.
    std::string shallow = "{\\rtf1 ";
    for (int i = 0; i < 100; ++i) shallow += "{x";
    shallow.append(100, '}');
    shallow += "}";
    EXPECT_EQ(convert(shallow), std::string(100, 'x'));

    // Each round adds one Cyrillic letter and one paragraph break. The final break is dropped, so
    // 50,000 rounds give 100,000 - 1 = 99,999 characters. Characters are counted rather than bytes
    // because the letter takes two bytes in UTF-8.
    std::string long_text = "{\\rtf1\\ansicpg1251 ";
    for (int i = 0; i < 50'000; ++i) long_text += "\\'cf\\par ";
    long_text += "}";
    auto text = convert(long_text);
    ASSERT_TRUE(text);
    EXPECT_EQ(unicode::count_chars(*text), 50'000u * 2 - 1);
}

// A character of two code page bytes must not be torn apart when a long run is decoded in pieces.
TEST(Rtf, LongDoubleByteRunsStayWhole) {
    std::string rtf = "{\\rtf1\\ansicpg932 ";
    std::string expected;
    for (int i = 0; i < 40'000; ++i) {
        // A hex escape takes exactly two digits, so the last "a" is plain text. Each round thus
        // gives three bytes, and the pairs start at offsets 0, 3, 6 and so on. A cut after 4096
        // bytes, for example, would split the pair that starts at 4095.
        rtf += "\\'82\\'a0a";
        expected += "あa";
    }
    rtf += "}";
    EXPECT_EQ(convert(rtf), expected);
}

// Checks that damaged RTF still converts and gives valid UTF-8, without saying what the text
// should be. The fixed seed repeats the same inputs on each run, so the round number printed on
// failure is enough to find the input again.
TEST(Rtf, GarbageGivesValidUtf8) {
    std::mt19937 random(7);
    // Made of characters that mean something in RTF, so that random picks often form groups,
    // escapes, control words and numbers. Purely random bytes would rarely get past plain text.
    const std::string alphabet = "{}\\'*abcdefuvbinparc0123456789- \n\xe9\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string rtf = "{\\rtf1";
        std::size_t length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            // About one byte in four is arbitrary, NUL included. The first one may be a digit or
            // letter that joins onto "\rtf1", and the input must still be accepted.
            rtf += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        }
        auto text = convert(rtf);
        ASSERT_TRUE(text);
        EXPECT_TRUE(unicode::valid_utf8(*text)) << round;
    }
}

}  // namespace
}  // namespace quill::capture
