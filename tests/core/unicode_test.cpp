#include <gtest/gtest.h>

#include "core/unicode.h"

namespace quill::unicode {
namespace {

TEST(Unicode, LowerUsesTheFullMapping) {
    EXPECT_EQ(lower("HELLO World"), "hello world");
    EXPECT_EQ(lower("CAFÉ"), "café");
    // Sharp s stays one character; capital I with dot above becomes i + combining dot.
    EXPECT_EQ(lower("STRAẞE"), "straße");
    EXPECT_EQ(lower("Straße"), "straße");
    EXPECT_EQ(lower("\u0130"), "i\u0307");
    EXPECT_EQ(count_chars(lower("\u0130")), 2u);
    // Final sigma at the end of a word.
    EXPECT_EQ(lower("ΟΔΟΣ ΟΔΟΣ"), "οδος οδος");
    EXPECT_EQ(lower("ПРИВІТ"), "привіт");
}

TEST(Unicode, InvalidUtf8NeverBreaksTheRules) {
    std::string bad =
        "A\xFF"
        "B\xC3";
    EXPECT_FALSE(valid_utf8(bad));
    EXPECT_EQ(lower(bad), "a\uFFFDb\uFFFD");
    EXPECT_EQ(count_chars(bad), 4u);
    EXPECT_TRUE(valid_utf8("plain é 😀"));
    EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));  // a surrogate
}

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty) {
    EXPECT_EQ(trim("\u3000\t hello world \u00A0\n"), "hello world");
    EXPECT_EQ(trim(" \u2003 "), "");
    auto words = split_words("  Hello \u2028 Wörld\u3000x ");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "Hello");
    EXPECT_EQ(words[1], "Wörld");
    EXPECT_EQ(words[2], "x");
    EXPECT_TRUE(has_white_space("a\u00A0b"));
    EXPECT_FALSE(has_white_space("a\u200Bb"));  // zero width space is not White_Space
}

TEST(Unicode, PrefixCountsScalarValues) {
    EXPECT_EQ(prefix_chars("añ😀b", 3), "añ😀");
    EXPECT_EQ(prefix_chars("ab", 5), "ab");
    EXPECT_EQ(count_chars("añ😀b"), 4u);
}

}  // namespace
}  // namespace quill::unicode
