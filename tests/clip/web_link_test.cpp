/*
 * Checks how text and clip contents are read as web links, and how file URLs turn into paths and
 * back. Reading is strict: a string with blanks, control characters or an unsuitable scheme gives
 * nothing at all instead of a repaired link. The link cases run from one table through a single
 * parameterised test, while whole clips, length limits and file URLs have tests of their own. The
 * last test joins both directions by encoding paths and decoding them again.
 */
#include <gtest/gtest.h>

#include "clip/web_link.h"

namespace quill::capture {
namespace {

// Host and path default to empty, so the rejected cases can leave them out. The name becomes part
// of the test's name and so must be unique and made of letters, digits and underscores.
struct LinkCase {
    const char* name;
    const char* text;
    bool is_link;
    const char* host = "";
    const char* path = "";
};

class WebLinkReading : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WebLinkReading, GivesHostAndPathOrNothing) {
    const LinkCase& c = GetParam();
    auto link = clip::read_web_link(std::string_view(c.text));
    ASSERT_EQ(link.has_value(), c.is_link);
    // A rejected text has no parts to compare, and reading them from an empty optional would be
    // undefined.
    if (!link) return;
    EXPECT_EQ(link->host, c.host);
    EXPECT_EQ(link->path, c.path);
    // The original text is kept whole, even where the host leaves out the user name and password.
    EXPECT_EQ(link->text, c.text);
}

// A missing path becomes "/", and query and fragment are left out of it. The port stays with the
// host as a number, so h.org:080 gives h.org:80, and IPv6 loses its brackets, so [::1]:8080 gives
// ::1:8080. Nothing is trimmed: a single trailing newline makes the text no link.
INSTANTIATE_TEST_SUITE_P(
    WebLink, WebLinkReading,
    ::testing::Values(LinkCase{"plain", "https://example.com/a/b", true, "example.com", "/a/b"},
                      LinkCase{"no_path", "http://example.com", true, "example.com", "/"},
                      LinkCase{"capital_scheme_keeps_host_case", "HTTPS://Example.COM", true, "Example.COM", "/"},
                      LinkCase{"port", "https://example.com:8443/x?q=1#f", true, "example.com:8443", "/x"},
                      LinkCase{"port_leading_zero", "http://h.org:080/", true, "h.org:80", "/"},
                      LinkCase{"user_info_dropped", "https://user:pw@example.com/p", true, "example.com", "/p"},
                      LinkCase{"percent_path_kept", "https://e.org/a%20b/%C3%A9", true, "e.org", "/a%20b/%C3%A9"},
                      LinkCase{"query_only", "https://e.org?x=1", true, "e.org", "/"},
                      LinkCase{"ipv6", "http://[::1]:8080/", true, "::1:8080", "/"},
                      LinkCase{"ftp", "ftp://example.com", false}, LinkCase{"no_scheme", "example.com/path", false},
                      LinkCase{"scheme_not_first", "see https://example.com", false},
                      LinkCase{"blank_inside", "https://example.com/a b", false},
                      LinkCase{"trailing_newline", "https://example.com\n", false},
                      LinkCase{"no_break_space", "https://example.com/\u00A0", false},
                      LinkCase{"control", "https://exa\x01mple.com", false},
                      LinkCase{"c1_control", "https://example.com/\u0085", false},
                      LinkCase{"empty_host", "https:///path", false},
                      LinkCase{"not_rfc3986", "https://example.com/{x}", false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(WebLink, HostMustBeAtMost255Bytes) {
    // 251 letters and the four characters of ".com" make 255 bytes, the longest host accepted. One
    // more letter in front makes 256 and is refused.
    std::string host255(251, 'a');
    host255 += ".com";
    EXPECT_TRUE(clip::read_web_link("https://" + host255 + "/"));
    EXPECT_FALSE(clip::read_web_link("https://a" + host255 + "/"));
}

// The URL type wins although the plain text comes first in the item, and plain text is used only
// when there is no URL.
TEST(WebLink, ContentReadingPrefersTheUrlTypeAndNeedsOneItem) {
    ClipContent both{ClipItem{
        {{"public.utf8-plain-text", to_bytes("https://text.org")}, {"public.url", to_bytes("https://url.org/p")}}}};
    auto link = clip::read_web_link(both);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->host, "url.org");

    ClipContent text_only{ClipItem{{{"public.utf8-plain-text", to_bytes("https://text.org")}}}};
    ASSERT_TRUE(clip::read_web_link(text_only));
    EXPECT_EQ(clip::read_web_link(text_only)->host, "text.org");

    // Two items give no link even when each of them would be one alone.
    ClipContent two_items{text_only[0], text_only[0]};
    EXPECT_FALSE(clip::read_web_link(two_items));

    // The byte 0xFF can't occur in UTF-8, so the data is refused before it is taken for a URL.
    ClipContent invalid{ClipItem{{{"public.url", Bytes{'h', 't', 't', 'p', ':', '/', '/', 0xFF}}}}};
    EXPECT_FALSE(clip::read_web_link(invalid));

    ClipContent neither{ClipItem{{{"public.html", to_bytes("https://x.org")}}}};
    EXPECT_FALSE(clip::read_web_link(neither));
}

// Percent codes are decoded and a trailing slash is dropped, except for the root, which stays "/".
// The host may be empty or localhost; any other names a different machine.
TEST(WebLink, FileUrlsBecomeDecodedPaths) {
    EXPECT_EQ(clip::file_url_to_path("file:///tmp/a%20b.txt"), "/tmp/a b.txt");
    EXPECT_EQ(clip::file_url_to_path("file://localhost/home/u/%D0%A4%D0%BE%D1%82%D0%BE/"), "/home/u/Фото");
    EXPECT_EQ(clip::file_url_to_path("FILE:///"), "/");
    EXPECT_FALSE(clip::file_url_to_path("https://example.com/a"));
    EXPECT_FALSE(clip::file_url_to_path("/tmp/plain"));
    EXPECT_FALSE(clip::file_url_to_path("file://otherhost/share"));
    // Text after a NUL is still part of the URL, which makes it no valid URL.
    EXPECT_FALSE(clip::file_url_to_path(std::string_view("file:///tmp/a.png\0.txt", 22)));
}

TEST(LocalFilePath, AcceptsOnlyLocalAbsoluteFileUrls) {
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // The single-slash form file:/tmp/x.png is accepted, but a URL without an absolute path is
    // not. A NUL is refused both raw and as %00, since C functions would end the path there. The
    // raw case passes its length, 22, because a plain literal would stop at the NUL: 17 bytes
    // before it, the NUL and 4 after.
    Case cases[] = {
        {"file:///home/me/a.png", "/home/me/a.png"},
        {"file://localhost/home/me/a.png", "/home/me/a.png"},
        {"FILE://LocalHost/a%20b.png", "/a b.png"},
        {"file:/tmp/x.png", "/tmp/x.png"},
        {"file://server/share/a.png", std::nullopt},
        {"file://", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:relative/a.png", std::nullopt},
        {"https://example.com/a.png", std::nullopt},
        {"file:///tmp/a.png%00.txt", std::nullopt},
        {std::string("file:///tmp/a.png\0.txt", 22), std::nullopt},
        {std::string("file:///tmp/\xFF.png"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(clip::local_file_path(c.url), c.path) << c.url;
}

TEST(FileUrl, EncodesEveryByteOutsideThePathCharacters) {
    // The number sign has to become %23, or the rest of the name would be read as a fragment. Each
    // letter outside ASCII turns into one code per byte, so Ü gives %C3%9C.
    EXPECT_EQ(clip::file_url("/home/me/Ünïcode #1.txt"), "file:///home/me/%C3%9Cn%C3%AFcode%20%231.txt");
    EXPECT_EQ(clip::file_url("/a-b_c.d~e"), "file:///a-b_c.d~e");
    // What RFC 3986 lets a path keep stays as it is (the import's cases are in its own test).
    EXPECT_EQ(clip::file_url("/a;b=c@d"), "file:///a;b=c@d");
    // Linux file names need not be UTF-8: their bytes are encoded as they are.
    EXPECT_EQ(clip::file_url("/bad\xff"), "file:///bad%FF");
    // The last path holds a literal percent sign. It has to be encoded itself, as /x/%2541, so
    // that decoding once gives %41 back and not the letter A.
    for (std::string_view path : {"/tmp/a b.png", "/Прага/ü", "/x/%41"})
        EXPECT_EQ(clip::local_file_path(clip::file_url(path)), std::string(path)) << path;
}

}  // namespace
}  // namespace quill::capture
