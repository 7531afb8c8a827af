/*
 * Checks how clip::build_clip derives a clip's kind, preview, search text, web host, title,
 * payload, hash and cost from its content, and how clip::clip_text picks the readable text. A
 * table of rows drives one parameterized test, and the tests after it cover the hash, the cost and
 * the text choice more closely. The small helpers build representations from literals, so a row
 * reads as content followed by expected columns. The parameterized test recomputes payload and
 * hash with encode_payload and sha256_of, so only the literal digest further down would notice a
 * change in the encoding itself.
 */
#include <gtest/gtest.h>

#include "clip/clip_builder.h"
#include "clip/digest.h"
#include "clip/clip_text.h"
#include "clip/payload.h"
#include "core/unicode.h"

namespace quill::capture {
namespace {

Representation rep(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }
Representation plain(std::string_view text) { return rep("public.utf8-plain-text", text); }
Representation url(std::string_view text) { return rep("public.url", text); }
Representation file_url(std::string_view text) { return rep("public.file-url", text); }
Representation url_name(std::string_view text) { return rep("public.url-name", text); }
// The bytes are filler and no real picture, so the "image" kind expected in the rows has to come
// from the type; size sets the payload length exactly.
Representation png(std::size_t size) { return {"public.png", Bytes(size, 0x89)}; }
ClipItem item(std::vector<Representation> reps) { return ClipItem{std::move(reps)}; }

// Works on whole pieces, so a multi-byte character stays intact: repeat("ж", 200) gives 200
// characters in 400 bytes, which lets the rows tell limits in characters from limits in bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

using test::sha256_of;

// Works on its own copy, so the row's content stays as it was. An item keeps its place even if it
// loses representations, because the item count is part of the encoding that gets hashed.
ClipContent without_url_names(ClipContent content) {
    for (auto& i : content) std::erase_if(i.representations, [](const auto& r) { return r.type == "public.url-name"; });
    return content;
}

// Which encoding the hash must cover.
enum class HashOver { Payload, PayloadWithoutTitles };

// One row: the content, then the columns expected from it. Rows are filled by position and may
// stop early, so a new field belongs at the end with a default; put in the middle, it would shift
// the values of the rows.
struct BuildCase {
    std::string name;
    ClipContent content;
    std::string kind;
    std::string preview;
    std::string search;
    // A row that stops before this field expects no host, which is also how links whose host is
    // missing or unusable are told apart from proper web links.
    std::string web_host = "";
    std::string title = "";
    HashOver hash = HashOver::Payload;
    // Passed to build_clip as given. No value and an empty string are separate inputs, and the
    // empty one must still let the link's own title through.
    std::optional<std::string> caller_title = std::nullopt;
};

// The host is 304 characters long. Its row expects a "url" clip with no web host, the whole link
// as preview, the link title ignored, and a hash over the full payload, titles included.
const std::string kLongHostLink = "https://" + std::string(300, 'a') + ".com/p";

std::vector<BuildCase> build_cases() {
    return {
        {"one_file",
         {item({file_url("file:///home/ann/Report%202024.pdf")})},
         "file",
         "/home/ann/Report 2024.pdf",
         "/home/ann/report 2024.pdf"},
        {"three_files",
         {item({file_url("file:///a")}), item({file_url("file:///b%20c/")}), item({file_url("file://localhost/D")})},
         "file",
         "/a\n/b c\n/D",
         "/a\n/b c\n/d"},
        {"file_url_that_is_not_a_file_keeps_its_text",
         {item({file_url("https://e.org/x")})},
         "file",
         "https://e.org/x",
         "https://e.org/x"},
        {"capital_file_scheme_in_url", {item({url("FILE:///tmp/x")})}, "file", "FILE:///tmp/x", "file:///tmp/x"},
        {"too_short_for_file_scheme", {item({url("file")})}, "url", "file", "file"},
        {"png_with_text_is_image_with_text_preview",
         {item({png(64), plain("Caption")})},
         "image",
         "Caption",
         "caption"},
        {"color_3_digits_with_blanks", {item({plain("  #fA0 ")})}, "color", "  #fA0 ", "  #fa0 "},
        {"color_4_digits_unicode_blanks", {item({plain("\u00A0#abcd\n")})}, "color", "\u00A0#abcd\n", "\u00A0#abcd\n"},
        {"color_6_digits", {item({plain("#A1B2C3")})}, "color", "#A1B2C3", "#a1b2c3"},
        {"color_8_digits", {item({plain("#a1b2c3d4")})}, "color", "#a1b2c3d4", "#a1b2c3d4"},
        {"five_digits_is_text", {item({plain("#12345")})}, "text", "#12345", "#12345"},
        {"nine_digits_is_text", {item({plain("#123456789")})}, "text", "#123456789", "#123456789"},
        {"non_hex_is_text", {item({plain("#12g")})}, "text", "#12g", "#12g"},
        {"link_with_blank_is_text",
         {item({plain("https://example.com/a b")})},
         "text",
         "https://example.com/a b",
         "https://example.com/a b"},
        {"capital_scheme_keeps_host_case_and_gets_root_path",
         {item({plain("HTTPS://Example.COM")})},
         "url",
         "/",
         "https://example.com",
         "Example.COM"},
        {"port_in_host_query_not_in_preview",
         {item({plain("https://example.com:8443/docs/a?q=1#top")})},
         "url",
         "/docs/a",
         "https://example.com:8443/docs/a?q=1#top",
         "example.com:8443"},
        {"long_host_is_url_without_host_over_full_payload",
         {item({url(kLongHostLink), url_name("Ignored title")})},
         "url",
         kLongHostLink,
         kLongHostLink},
        {"scheme_without_host_is_url_without_host",
         {item({plain("https:///path")})},
         "url",
         "https:///path",
         "https:///path"},
        {"url_in_two_items_is_url_without_host",
         {item({url("https://a.org/x")}), item({url("https://b.org/y")})},
         "url",
         "https://a.org/x\nhttps://b.org/y",
         "https://a.org/x\nhttps://b.org/y"},
        {"title_white_space_folded",
         {item({url("https://e.org/p"), url_name("  Two\n\tWords \u3000")})},
         "url",
         "/p",
         "https://e.org/p",
         "e.org",
         "Two Words",
         HashOver::PayloadWithoutTitles},
        {"title_kept_to_128_characters",
         {item({url("https://e.org/"), url_name(repeat("ж", 200))})},
         "url",
         "/",
         "https://e.org/",
         "e.org",
         repeat("ж", 128),
         HashOver::PayloadWithoutTitles},
        {"title_not_utf8_is_empty",
         {item({url("https://e.org/"), url_name("\xFF\xFE")})},
         "url",
         "/",
         "https://e.org/",
         "e.org",
         "",
         HashOver::PayloadWithoutTitles},
        {"caller_title_wins",
         {item({url("https://e.org/"), url_name("Page")})},
         "url",
         "/",
         "https://e.org/",
         "e.org",
         "Imported",
         HashOver::PayloadWithoutTitles,
         "Imported"},
        {"empty_caller_title_keeps_link_title",
         {item({url("https://e.org/"), url_name("Page")})},
         "url",
         "/",
         "https://e.org/",
         "e.org",
         "Page",
         HashOver::PayloadWithoutTitles,
         ""},
        {"caller_title_on_text",
         {item({plain("note")})},
         "text",
         "note",
         "note",
         "",
         "Mine",
         HashOver::Payload,
         "Mine"},
        {"link_text_appended_when_not_in_search",
         {item({plain("Example Site"), url("https://Example.org/x")})},
         "url",
         "/x",
         "example site https://example.org/x",
         "Example.org"},
        {"case_folding_sharp_s_and_dotted_i",
         {item({plain("STRAẞE İSTANBUL")})},
         "text",
         "STRAẞE İSTANBUL",
         "straße i\u0307stanbul"},
        {"only_second_item_has_text",
         {item({rep("public.rtf", "{\\rtf1 x}")}), item({plain("second")})},
         "rich",
         "second",
         "second"},
        {"rich_text", {item({plain("Hi"), rep("public.html", "<b>Hi</b>")})}, "rich", "Hi", "hi"},
        {"first_plain_text_of_an_item", {item({plain("one"), plain("two")})}, "text", "one", "one"},
        {"preview_420_characters", {item({plain(repeat("Ж", 500))})}, "text", repeat("Ж", 420), repeat("ж", 500)},
        {"preview_keeps_line_breaks", {item({plain(" a\r\n\tb ")})}, "text", " a\r\n\tb ", " a\r\n\tb "},
        {"image_without_text", {item({png(1000)})}, "image", "", ""},
        {"invalid_utf8_contributes_nothing", {item({plain("bad\xFF")}), item({plain("ok")})}, "text", "ok", "ok"},
        // The plain text is the item's chosen text even when it is unreadable.
        {"invalid_plain_text_hides_valid_link",
         {item({plain("\xC3"), url("https://e.org/")})},
         "url",
         "/",
         " https://e.org/",
         "e.org"},
        {"nothing_readable", {item({plain("\xFF")}), ClipItem{}}, "text", "", ""},
    };
}

class BuildClip : public ::testing::TestWithParam<BuildCase> {};

// Runs once for each row. The payload must be the encoding of the full content in each case, even
// where the hash leaves the titles out.
TEST_P(BuildClip, DerivesColumnsFromTheContent) {
    const BuildCase& c = GetParam();
    // Not zero, so a cost that forgot the thumbnail would fail in each row.
    constexpr std::uint64_t kThumb = 777;
    auto built = clip::build_clip(c.content, c.caller_title, kThumb);
    // Has to stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(built) << built.error().message();
    EXPECT_EQ(built->kind, c.kind);
    EXPECT_EQ(built->preview, c.preview);
    EXPECT_EQ(built->search, c.search);
    EXPECT_EQ(built->web_host, c.web_host);
    EXPECT_EQ(built->title, c.title);
    EXPECT_EQ(built->payload, clip::encode_payload(c.content));
    // For a web link with a host, the expected hash covers a second encoding made without the
    // url-name entries; otherwise it covers the stored payload as it is.
    Bytes hashed = c.hash == HashOver::Payload ? built->payload : clip::encode_payload(without_url_names(c.content));
    EXPECT_EQ(built->hash, sha256_of(hashed));
    EXPECT_EQ(built->cost, kThumb + 512 + built->payload.size() + built->web_host.size() + built->preview.size() +
                               built->search.size() + 2 * built->title.size());
}

// The row name becomes part of the test name, so it must be unique and made of ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(ClipBuilder, BuildClip, ::testing::ValuesIn(build_cases()),
                         [](const auto& test_info) { return test_info.param.name; });

// Pins encoding and hash together with a fixed digest. The hashed payload is 31 bytes: item count,
// representation count and type length take one each, the type takes 22, the data length one and
// "hello" five.
TEST(ClipBuilder, HashIsSha256OfThePayload) {
    auto built = clip::build_clip({item({plain("hello")})}, std::nullopt, 0);
    ASSERT_TRUE(built);
    const std::array<std::uint8_t, 32> expected{0x94, 0x58, 0xf2, 0x4f, 0xed, 0x28, 0x8d, 0x01, 0xf1, 0x18, 0x76,
                                                0x9d, 0x7f, 0xaf, 0x9a, 0x59, 0x50, 0xf8, 0xb6, 0xcc, 0xe8, 0x3d,
                                                0x1b, 0x37, 0xc3, 0x19, 0xba, 0x0f, 0xeb, 0x26, 0x06, 0x83};
    EXPECT_EQ(built->hash, expected);
}

// A changed title, a title placed before the link and a missing title must all give one hash, so
// the same page copied again compares equal. Another link or an added plain text must give a
// different one.
TEST(ClipBuilder, LinkTitlesDoNotChangeTheHashButOtherDataDoes) {
    auto first = clip::build_clip({item({url("https://e.org/a"), url_name("First title")})}, std::nullopt, 0);
    auto second = clip::build_clip({item({url_name("Second"), url("https://e.org/a")})}, std::nullopt, 0);
    auto untitled = clip::build_clip({item({url("https://e.org/a")})}, std::nullopt, 0);
    auto other_link = clip::build_clip({item({url("https://e.org/b"), url_name("First title")})}, std::nullopt, 0);
    auto extra_text =
        clip::build_clip({item({url("https://e.org/a"), url_name("First title"), plain("x")})}, std::nullopt, 0);
    ASSERT_TRUE(first && second && untitled && other_link && extra_text);
    EXPECT_EQ(first->hash, second->hash);
    EXPECT_EQ(first->hash, untitled->hash);
    EXPECT_NE(first->hash, other_link->hash);
    EXPECT_NE(first->hash, extra_text->hash);

    // The stored payload still has the title.
    auto stored = clip::decode_payload(first->payload);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[0].representations.size(), 2u);
}

// Cost is thumbnail size, payload, host, preview, search text, twice the title and a fixed 512.
TEST(ClipBuilder, CostCountsEveryStoredByte) {
    ClipContent image{item({png(1000)})};
    auto built = clip::build_clip(image, std::nullopt, 5000);
    ASSERT_TRUE(built);
    // Item count, representation count, type length, the ten characters of "public.png", a
    // two-byte length for 1000, then the data: 1015 in all, so the cost below is 5000 + 1015 + 512
    // = 6527.
    EXPECT_EQ(built->payload.size(), 1u + 1u + 1u + 10u + 2u + 1000u);
    EXPECT_EQ(built->cost, 5000u + built->payload.size() + 512u);

    // "/p" preview, "e.org" host, "https://e.org/p" search, "Page" title counted twice.
    ClipContent link{item({url("https://e.org/p"), url_name("Page")})};
    auto titled = clip::build_clip(link, std::nullopt, 0);
    ASSERT_TRUE(titled);
    // The payload here is 50 bytes, so the total is 512 + 50 + 5 + 2 + 15 + 8 = 592.
    EXPECT_EQ(titled->cost, 512u + titled->payload.size() + 5u + 2u + 15u + 2u * 4u);

    // The sum must stop at the maximum. Wrapping around would give 1516 and make a huge clip look
    // tiny.
    auto huge_thumb = clip::build_clip(image, std::nullopt, UINT64_MAX - 10);
    ASSERT_TRUE(huge_thumb);
    EXPECT_EQ(huge_thumb->cost, UINT64_MAX);
}

// The choice is made for each item by type, not by position: the file path wins though it is
// listed last.
TEST(ClipText, PrefersFilePathThenPlainTextThenLink) {
    EXPECT_EQ(clip::clip_text({item({url("https://u.org"), plain("plain"), file_url("file:///f")})}), "/f");
    EXPECT_EQ(clip::clip_text({item({url("https://u.org"), plain("plain")})}), "plain");
    // The HTML item has no text of its own and adds no empty line between the two others.
    EXPECT_EQ(clip::clip_text({item({url("https://u.org")}), item({rep("public.html", "<p>")}), item({plain("x")})}),
              "https://u.org\nx");
    EXPECT_EQ(clip::clip_text({}), "");
}

// "%FF" decodes to a byte that cannot stand in UTF-8, so the URL is kept undecoded; "%C3%A9"
// decodes to a valid "é" and gives the path.
TEST(ClipText, FilePathThatIsNotUtf8FallsBackToTheUrl) {
    EXPECT_EQ(clip::clip_text({item({file_url("file:///tmp/%FF")})}), "file:///tmp/%FF");
    EXPECT_EQ(clip::clip_text({item({file_url("file:///tmp/%C3%A9")})}), "/tmp/é");
}

}  // namespace
}  // namespace quill::capture
