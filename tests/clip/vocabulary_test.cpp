/*
 * Pins the lookup functions that sort clipboard type names into images, text, rich text and older
 * names. They are checked as plain functions of their arguments with no state between them, and
 * matching is by the exact, case-sensitive name. A name from an older system goes through
 * legacy_type() first, and its result is then one the other lookups know. The order of the lists
 * is part of what is checked, not just their content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip/vocabulary.h"

namespace quill::capture {
namespace {

// The list runs from the most preferred type to the least, so moving an entry would change which
// picture is chosen from several. Two names for WebP share one extension, and a type that is no
// image gives nullopt, not an empty string.
TEST(Vocabulary, ImageTypesInPreferenceOrderWithExtensions) {
    auto types = clip::image_types();
    ASSERT_EQ(types.size(), 10u);
    EXPECT_EQ(types.front().type, "public.png");
    EXPECT_EQ(types[1].type, "public.jpeg");
    EXPECT_EQ(types.back().type, "public.tiff");
    EXPECT_EQ(clip::image_extension("public.jpeg"), "jpg");
    EXPECT_EQ(clip::image_extension("org.webmproject.webp"), "webp");
    EXPECT_EQ(clip::image_extension("public.webp"), "webp");
    EXPECT_EQ(clip::image_extension("com.microsoft.bmp"), "bmp");
    EXPECT_EQ(clip::image_extension("public.utf8-plain-text"), std::nullopt);
    for (const auto& image : types) EXPECT_TRUE(clip::is_image_type(image.type)) << image.type;
    // Neither another letter case nor the general name for images counts as a concrete image type.
    EXPECT_FALSE(clip::is_image_type("PUBLIC.PNG"));
    EXPECT_FALSE(clip::is_image_type("public.image"));
}

// Four types count as text and only the last two of them as rich, so a URL is read as text without
// being rich.
TEST(Vocabulary, TextAndRichTypes) {
    auto text = clip::text_types();
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0], "public.utf8-plain-text");
    EXPECT_EQ(text[1], "public.url");
    EXPECT_EQ(text[2], "public.rtf");
    EXPECT_EQ(text[3], "public.html");
    EXPECT_TRUE(clip::is_rich_type("public.rtf"));
    EXPECT_TRUE(clip::is_rich_type("public.html"));
    EXPECT_FALSE(clip::is_rich_type("public.utf8-plain-text"));
    EXPECT_EQ(clip::web_link_list_types().front(), "WebURLsWithTitlesPboardType");
}

// The vocabulary is wider than the image and text lists: it also holds file URLs, URL names and
// the source marker. Older names such as public.plain-text are outside it until legacy_type() has
// translated them.
TEST(Vocabulary, KnownTypes) {
    for (std::string_view type :
         {"public.png", "public.url", "public.html", "public.file-url", "public.url-name", "org.nspasteboard.source",
          "WebURLsWithTitlesPboardType", "dyn.agu8zs3pcnzme2641rf4guzdmsv0gn64uqm10c6xenv61a3k"})
        EXPECT_TRUE(clip::is_vocabulary_type(type)) << type;
    for (std::string_view type : {"NSFilenamesPboardType", "public.plain-text", "org.nspasteboard.ConcealedType", ""})
        EXPECT_FALSE(clip::is_vocabulary_type(type)) << type;
}

// A shortened name such as public.pn must not match public.png, and an empty list contains
// nothing.
TEST(Vocabulary, HasTypeLooksForTheWholeName) {
    const std::vector<std::string> types{"public.png", "org.nspasteboard.source"};
    EXPECT_TRUE(clip::has_type(types, "org.nspasteboard.source"));
    EXPECT_FALSE(clip::has_type(types, "public.pn"));
    EXPECT_FALSE(clip::has_type({}, "public.png"));
}

// Names that are already current give nullopt and not themselves, so a caller has to keep the
// original name in that case.
TEST(Vocabulary, LegacyNamesMapToCurrentTypes) {
    EXPECT_EQ(clip::legacy_type("public.plain-text"), "public.utf8-plain-text");
    EXPECT_EQ(clip::legacy_type("NSStringPboardType"), "public.utf8-plain-text");
    EXPECT_EQ(clip::legacy_type("Apple URL pasteboard type"), "public.url");
    EXPECT_EQ(clip::legacy_type("Apple PNG pasteboard type"), "public.png");
    EXPECT_EQ(clip::legacy_type("Apple HTML pasteboard type"), "public.html");
    EXPECT_EQ(clip::legacy_type("NeXT TIFF v4.0 pasteboard type"), "public.tiff");
    EXPECT_EQ(clip::legacy_type("NeXT Rich Text Format v1.0 pasteboard type"), "public.rtf");
    for (std::string_view name : {"public.utf8-plain-text", "NSFilenamesPboardType", "nsstringpboardtype", ""})
        EXPECT_EQ(clip::legacy_type(name), std::nullopt) << name;
    // Every mapped type is one of the current vocabulary.
    for (std::string_view name : {"public.plain-text", "Apple PNG pasteboard type", "NeXT TIFF v4.0 pasteboard type"})
        EXPECT_TRUE(clip::is_vocabulary_type(*clip::legacy_type(name)));
}

}  // namespace
}  // namespace quill::capture
