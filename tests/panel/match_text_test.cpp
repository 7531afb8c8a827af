// Where a search's words show on a card, and which part of a long text is shown for them.
#include <gtest/gtest.h>

#include "panel/match_text.h"

namespace quill::panel {

// GoogleTest finds PrintTo by argument-dependent lookup in the namespace of the type, so both
// overloads stand outside the unnamed namespace. The brackets show that end is exclusive.
void PrintTo(const TextRange& range, std::ostream* out) { *out << "[" << range.begin << ", " << range.end << ")"; }
void PrintTo(const MatchExcerpt& excerpt, std::ostream* out) {
    *out << '"' << excerpt.text << "\" " << testing::PrintToString(excerpt.ranges);
}

namespace {

// Adds 20 times five characters, 100 in all, which at 22 to a line runs well past three lines. The
// trailing space keeps whatever is appended a separate word.
std::string words_of(std::string text) {
    for (int i = 0; i < 20; ++i) text += "word ";
    return text;
}

// Expected ranges are byte offsets into the UTF-8 text, in order of position: the six letters of
// "Привіт" take 12 bytes and give {0, 12}.
struct RangeCase {
    const char* name;
    std::string text;
    std::string search;
    std::vector<TextRange> expected;
};

class MatchRanges : public testing::TestWithParam<RangeCase> {};

// Goes through search_words first, so splitting on repeated blanks and a search of blanks alone
// are covered too.
TEST_P(MatchRanges, AsTheSearchCompares) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(match_ranges(c.text, search_words(c.search)), c.expected);
}

// In "banana", "ana" lies at 1 to 4 and 3 to 6 and "nan" at 2 to 5, which join into {1, 6}. İ
// takes two bytes in the text, so "stanbul" starts at 2 although the lowered form is longer.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchRanges,
    testing::Values(
        RangeCase{"AtTheStart", "Apple pie", "apple", {{0, 5}}},
        RangeCase{"InTheMiddleInCapitals", "green APPLE tart", "Apple", {{6, 11}}},
        RangeCase{"EveryPlace", "apple and apple", "apple", {{0, 5}, {10, 15}}},
        RangeCase{"TwoWordsInAnyOrder", "apple tart", "tart  apple", {{0, 5}, {6, 10}}},
        RangeCase{"OverlapsMerged", "banana", "ana nan", {{1, 6}}},
        RangeCase{"NothingMatches", "apple", "pear", {}},
        RangeCase{"NoWords", "apple", "   ", {}},
        RangeCase{"AccentsStay", "café cafe", "café", {{0, 5}}},
        RangeCase{"CyrillicAtTheStart", "Привіт світ", "привіт", {{0, 12}}},
        RangeCase{"CyrillicInTheMiddle", "Привіт світ", "СВІТ", {{13, 21}}},
        RangeCase{"CyrillicEveryPlace", "СВІТ і світ", "світ", {{0, 8}, {12, 20}}},
        // İ lowers to two characters: the place is still the original one.
        RangeCase{"LongerWhenLowered", "İstanbul", "stanbul", {{2, 9}}},
        RangeCase{"TheWholeLongerCharacter", "İstanbul", "i̇s", {{0, 3}}}),
    [](const testing::TestParamInfo<RangeCase>& param) { return std::string(param.param.name); });

struct ExcerptCase {
    const char* name;
    std::string text;
    std::string search;
    // Three lines shown, 22 characters to a line.
    MatchExcerpt expected;
};

class MatchExcerpts : public testing::TestWithParam<ExcerptCase> {};

// Compares text and ranges together, because the ranges must point into the excerpt and not into
// the full text.
TEST_P(MatchExcerpts, TheFirstMatchIsInView) {
    const ExcerptCase& c = GetParam();
    EXPECT_EQ(match_excerpt(c.text, search_words(c.search), 3, 22), c.expected);
}

// The leading "…" takes three bytes and shifts the ranges: in "…l4\nthe apple here" the match
// starts at 3 + 3 + 4 = 10. In the wrapped case "target" is at character 100, on the line from 88;
// the line before starts at 66, and the next word start is 70, which leaves six words and a match
// at 3 + 30 = 33.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchExcerpts,
    testing::Values(
        ExcerptCase{"AtTheStart", "apple pie\nmore", "apple", {"apple pie\nmore", {{0, 5}}}},
        ExcerptCase{"InTheMiddle", "one\ntwo apple\nthree", "apple", {"one\ntwo apple\nthree", {{8, 13}}}},
        ExcerptCase{"OnTheLastLineShown", "one\ntwo\nan apple", "apple", {"one\ntwo\nan apple", {{11, 16}}}},
        ExcerptCase{"PastTheLines", "l1\nl2\nl3\nl4\nthe apple here", "apple", {"…l4\nthe apple here", {{10, 15}}}},
        ExcerptCase{"PastAnEmptyLine", "l1\nl2\nl3\nl4\n\nthe apple", "apple", {"…l4\n\nthe apple", {{11, 16}}}},
        ExcerptCase{"PastTheLinesLaterMatchesToo",
                    "x\ny\nz\nw\napple and apple",
                    "apple",
                    {"…w\napple and apple", {{5, 10}, {15, 20}}}},
        ExcerptCase{"PastTheLinesCyrillic",
                    "р1\nр2\nр3\nр4\nце яблуко тут",
                    "ЯБЛУКО",
                    {"…р4\nце яблуко тут", {{12, 24}}}},
        // A long paragraph: from a word's start on the line before the match's.
        ExcerptCase{"PastTheWrappedLines",
                    words_of("") + "target",
                    "target",
                    {"…word word word word word word target", {{33, 39}}}},
        ExcerptCase{"PastTheWrappedLinesCyrillic",
                    [] {
                        std::string text;
                        // These 120 characters are 220 bytes, so this row tells a line width
                        // counted in characters from one counted in bytes. Five words remain
                        // before the match, which puts it at 3 + 5 × 11 = 58.
                        for (int i = 0; i < 20; ++i) text += "слово ";
                        return text + "ціль";
                    }(),
                    "ціль",
                    {"…слово слово слово слово слово ціль", {{58, 66}}}},
        // A match only in the title or the source leaves the text as it is.
        ExcerptCase{"NoMatchInTheText", "l1\nl2\nl3\nl4\nl5", "apple", {"l1\nl2\nl3\nl4\nl5", {}}}),
    [](const testing::TestParamInfo<ExcerptCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quill::panel
