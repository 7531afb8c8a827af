/*
 * Checks what clipboard_offer turns a list of clipboard items into: the target names, their order
 * and the bytes behind them. The tests build items with rep(), compare the offered names as one
 * ordered list through names(), and look up the bytes of a single target through data_of(). A test
 * that cares about order or surplus targets has to use names(), because data_of() finds just the
 * target it is asked for.
 */
#include "platform/mime/clipboard_offer.h"

#include <gtest/gtest.h>

#include "platform/mime/target_types.h"

namespace quill::platform::mime {
namespace {

Representation rep(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }

std::vector<std::string> names(const std::vector<OfferedTarget>& offer) {
    std::vector<std::string> out;
    for (const OfferedTarget& t : offer) out.push_back(t.target);
    return out;
}

// The first entry with the name wins, so a target offered twice goes unnoticed here.
std::string data_of(const std::vector<OfferedTarget>& offer, std::string_view target) {
    for (const OfferedTarget& t : offer)
        if (t.target == target) return std::string(as_text(*t.data));
    // ADD_FAILURE marks the test as failed but lets it run on, so the empty string returned below
    // cannot pass for an offered target without data.
    ADD_FAILURE() << "not offered: " << target;
    return {};
}

TEST(ClipboardOffer, PlainTextUnderEveryTextTarget) {
    auto offer =
        clipboard_offer({ClipItem{{rep("public.utf8-plain-text", "héllo"), rep("org.nspasteboard.RestoredType", "")}}});
    EXPECT_EQ(names(offer), (std::vector<std::string>{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                                      "org.nspasteboard.RestoredType"}));
    EXPECT_EQ(data_of(offer, "UTF8_STRING"), "héllo");
    EXPECT_EQ(offer[0].data, offer[1].data) << "one copy of the text for all its targets";
    EXPECT_EQ(data_of(offer, "org.nspasteboard.RestoredType"), "");
}

TEST(ClipboardOffer, LinkWithItsTitle) {
    auto offer = clipboard_offer({ClipItem{{rep("public.utf8-plain-text", "https://example.org/"),
                                            rep("public.url", "https://example.org/"), rep("public.url-name", "Ex")}}});
    // Three representations give four names: the text fills three targets, while the link and its
    // title share text/x-moz-url, which appears once.
    EXPECT_EQ(names(offer),
              (std::vector<std::string>{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "text/x-moz-url"}));
    EXPECT_EQ(*offer.back().data, make_moz_url("https://example.org/", "Ex"));
    auto parsed = parse_moz_url(*offer.back().data);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, "Ex");
}

TEST(ClipboardOffer, FilesTogetherWithTheirPaths) {
    auto offer = clipboard_offer({ClipItem{{rep("public.file-url", "file:///home/me/a%20b.txt")}},
                                  ClipItem{{rep("public.file-url", "file:///srv/c")}}});
    EXPECT_EQ(names(offer), (std::vector<std::string>{"text/uri-list", "x-special/gnome-copied-files",
                                                      "text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}));
    EXPECT_EQ(data_of(offer, "text/uri-list"), "file:///home/me/a%20b.txt\r\nfile:///srv/c\r\n");
    EXPECT_EQ(data_of(offer, "x-special/gnome-copied-files"), "copy\nfile:///home/me/a%20b.txt\nfile:///srv/c");
    // The text targets carry decoded paths, so %20 becomes a space here, while the two list
    // formats above keep the escape.
    EXPECT_EQ(data_of(offer, "UTF8_STRING"), "/home/me/a b.txt\n/srv/c");
}

TEST(ClipboardOffer, TheFirstItemWithATypeServesIt) {
    auto offer = clipboard_offer({ClipItem{{rep("public.png", "one"), rep("public.utf8-plain-text", "first")}},
                                  ClipItem{{rep("public.png", "two"), rep("public.html", "<b>x</b>")}}});
    // Both items have a PNG and the earlier one is served. The HTML exists in the second item
    // alone and is taken from there.
    EXPECT_EQ(data_of(offer, "image/png"), "one");
    EXPECT_EQ(data_of(offer, "UTF8_STRING"), "first");
    EXPECT_EQ(data_of(offer, "text/html"), "<b>x</b>");
    // An unknown type goes out under its own name.
    EXPECT_EQ(names(clipboard_offer({ClipItem{{rep("com.example.private", "x")}}})),
              std::vector<std::string>{"com.example.private"});
}

TEST(ClipboardOffer, SeveralItemsTextsGoOutJoined) {
    auto offer = clipboard_offer({ClipItem{{rep("public.utf8-plain-text", "FIRST"), rep("public.html", "<i>1</i>")}},
                                  ClipItem{{rep("public.utf8-plain-text", "SECOND")}},
                                  ClipItem{{rep("public.utf8-plain-text", "THIRD")}}});
    // Plain text is joined across the items, with a newline between texts and none after the last.
    for (std::string_view target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"})
        EXPECT_EQ(data_of(offer, target), "FIRST\nSECOND\nTHIRD") << target;
    EXPECT_EQ(data_of(offer, "text/html"), "<i>1</i>");
}

}  // namespace
}  // namespace quill::platform::mime
