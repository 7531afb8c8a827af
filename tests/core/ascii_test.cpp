#include "core/ascii.h"

#include <gtest/gtest.h>

namespace quill::ascii {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(lower("File:///Ä/B"), "file:///Ä/b");
    EXPECT_EQ(upper("png ä.Jpeg"), "PNG ä.JPEG");
    EXPECT_TRUE(equal_nocase("Text/URI-List", "text/uri-list"));
    EXPECT_FALSE(equal_nocase("text", "texts"));
    // Non-ASCII bytes compare as they are: "É" is not "é".
    EXPECT_FALSE(equal_nocase("\xC3\x89", "\xC3\xA9"));
    EXPECT_TRUE(starts_with_nocase("FILE:/a", "file:"));
    EXPECT_FALSE(starts_with_nocase("fil", "file:"));
    EXPECT_FALSE(starts_with_nocase("files:/a", "file:"));
}

}  // namespace
}  // namespace quill::ascii
