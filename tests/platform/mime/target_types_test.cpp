/*
 * Checks the tables and codecs between desktop clipboard targets and the clipboard's own type
 * names. One half looks at the mapping: which types a target is read as, which targets a type is
 * written to, the preference among them, and the role that sets protocol names, file lists and the
 * password hint apart from content. The other half feeds bytes to the decoders and parsers,
 * including damaged input, and sends written forms back through the readers. The helpers build
 * UTF-16 by hand so that byte order and byte order mark are fixed by the test and not by the
 * machine it runs on.
 */
#include "platform/mime/target_types.h"

#include "clip/web_link.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quill::platform::mime {
namespace {

// Writes the low byte of a unit first: U+0444 becomes 44 04. Characters beyond 16 bits arrive as
// two surrogate units and are written one after the other, and a lone surrogate passes unchecked,
// which one of the cases below relies on.
Bytes utf16le(std::u16string_view text, bool bom) {
    Bytes out;
    if (bom) out = {0xFF, 0xFE};
    for (char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

// The high byte goes first here, and the mark FE FF is always written, since it is what tells a
// reader about the swapped order.
Bytes utf16be_with_bom(std::u16string_view text) {
    Bytes out{0xFE, 0xFF};
    for (char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
    return out;
}

std::vector<std::string> types_of(std::string_view target) {
    std::vector<std::string> out;
    for (const MappedType& mapped : mapped_types(target)) out.push_back(mapped.type);
    return out;
}

struct ReadRow {
    std::string_view target;
    std::vector<std::string> types;
};

TEST(TargetTypes, ReadingMapsEachTarget) {
    // One target can stand for several types, as text/x-moz-url does for a link and its title, and
    // their order is compared too. Targets without an entry of their own, such as
    // application/x-qt-image, map to their own name.
    const ReadRow rows[] = {
        {"text/plain;charset=utf-8", {"public.utf8-plain-text"}},
        {"text/plain; charset=UTF-8", {"public.utf8-plain-text"}},
        {"UTF8_STRING", {"public.utf8-plain-text"}},
        {"text/plain", {"public.utf8-plain-text"}},
        {"STRING", {"public.utf8-plain-text"}},
        {"text/html", {"public.html"}},
        {"text/rtf", {"public.rtf"}},
        {"application/rtf", {"public.rtf"}},
        {"text/x-moz-url", {"public.url", "public.url-name"}},
        {"image/png", {"public.png"}},
        {"image/jpeg", {"public.jpeg"}},
        {"image/gif", {"com.compuserve.gif"}},
        {"image/webp", {"public.webp"}},
        {"image/heic", {"public.heic"}},
        {"image/heif", {"public.heif"}},
        {"image/avif", {"public.avif"}},
        {"image/bmp", {"com.microsoft.bmp"}},
        {"image/tiff", {"public.tiff"}},
        {"org.nspasteboard.ConcealedType", {"org.nspasteboard.ConcealedType"}},
        {"application/x-qt-image", {"application/x-qt-image"}},
    };
    for (const ReadRow& row : rows) EXPECT_EQ(types_of(row.target), row.types) << row.target;
}

TEST(TargetTypes, PlainTextSourcesInOrderOfPreference) {
    // A lower number is preferred. front() needs a target that maps to at least one type, which
    // holds for the names compared here.
    auto preference = [](std::string_view target) { return mapped_types(target).front().preference; };
    EXPECT_LT(preference("text/plain;charset=utf-8"), preference("UTF8_STRING"));
    EXPECT_LT(preference("UTF8_STRING"), preference("text/plain"));
    EXPECT_LT(preference("text/plain"), preference("STRING"));
    EXPECT_LT(preference("text/rtf"), preference("application/rtf"));
}

TEST(TargetTypes, Roles) {
    for (std::string_view internal :
         {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR", "TEXT", "COMPOUND_TEXT"})
        EXPECT_EQ(role_of_target(internal), TargetRole::Internal) << internal;
    EXPECT_EQ(role_of_target("text/uri-list"), TargetRole::FileList);
    EXPECT_EQ(role_of_target("x-special/gnome-copied-files"), TargetRole::FileList);
    EXPECT_EQ(role_of_target("x-kde-passwordManagerHint"), TargetRole::PasswordHint);
    // Upper case alone does not make a name internal: STRING carries text, while TEXT and
    // COMPOUND_TEXT above are kept out of the content.
    EXPECT_EQ(role_of_target("STRING"), TargetRole::Content);
    // X atom names are case-sensitive: a MIME type that happens to look alike is content.
    EXPECT_EQ(role_of_target("targets"), TargetRole::Content);
}

// Blanks and NULs around the word are ignored and so is its case, but the rest must match as a
// whole: "secrets" and "se cret" do not conceal. A hint that could not be read conceals, so a
// failed fetch errs on the side of hiding the copy.
TEST(PasswordHint, ConcealsWhenSecretOrUnreadable) {
    using Status = ClipboardRead::Status;
    struct Case {
        ClipboardRead hint;
        bool concealed;
    };
    auto data = [](std::string_view text) { return ClipboardRead{Status::Data, to_bytes(text)}; };
    // The 65 blanks pin down the length rule. Stripped of blanks they would equal the empty hint,
    // which does not conceal, so the length has to be judged before the blanks are taken off.
    const Case cases[] = {
        {data("secret"), true},
        {data("secret\n"), true},
        {data("secret\r\n"), true},
        {data(" \tsecret\v\f "), true},
        {data(std::string_view("secret\0", 7)), true},
        {data("accepted"), false},
        {data(""), false},
        {data("Secret"), true},
        {data("SECRET"), true},
        {data("sEcReT"), true},
        {data(" SECRET\r\n"), true},
        {data(std::string_view("\tSecret\0", 8)), true},
        {data("secrets"), false},
        {data("se cret"), false},
        {data("SECRETS"), false},
        {data("secret-ish"), false},
        {data(std::string(65, ' ')), true},
        {{Status::TooLarge, {}}, true},
        {{Status::Missing, {}}, true},
    };
    // The status is cast to int because a scoped enum has no stream output of its own.
    for (const Case& c : cases)
        EXPECT_EQ(hint_conceals(c.hint), c.concealed) << as_text(c.hint.data) << " " << int(c.hint.status);
}

TEST(TargetTypes, WritingOffersTargetsPreferredFirst) {
    auto targets = [](std::string_view type) {
        std::vector<std::string_view> out;
        for (const TargetSource& source : targets_for_type(type)) out.push_back(source.target);
        return out;
    };
    using List = std::vector<std::string_view>;
    // Writing is narrower than reading: STRING is read as plain text but is not among the targets
    // offered for it.
    EXPECT_EQ(targets("public.utf8-plain-text"), (List{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}));
    EXPECT_EQ(targets("public.html"), List{"text/html"});
    EXPECT_EQ(targets("public.rtf"), (List{"text/rtf", "application/rtf"}));
    EXPECT_EQ(targets("public.url"), List{"text/x-moz-url"});
    // The title goes to the same target as the link, so whoever builds an offer from both has to
    // merge them into one entry.
    EXPECT_EQ(targets("public.url-name"), List{"text/x-moz-url"});
    EXPECT_EQ(targets("public.webp"), List{"image/webp"});
    // Two type names for WebP lead to one target. Read back, image/webp yields public.webp, so
    // this alias does not survive a round trip and is absent from the round-trip list below.
    EXPECT_EQ(targets("org.webmproject.webp"), List{"image/webp"});
    EXPECT_EQ(targets("com.compuserve.gif"), List{"image/gif"});
    EXPECT_EQ(targets("public.file-url"), (List{"text/uri-list", "x-special/gnome-copied-files"}));
    // Of the two markers, the concealed one is translated into the password hint, while the
    // restored one goes out under its own name.
    EXPECT_EQ(targets("org.nspasteboard.ConcealedType"), List{"x-kde-passwordManagerHint"});
    EXPECT_EQ(targets("org.nspasteboard.RestoredType"), List{"org.nspasteboard.RestoredType"});
}

TEST(TargetTypes, EveryReadTypeIsWrittenBackToATargetThatReadsAsItself) {
    for (std::string_view type : {"public.utf8-plain-text", "public.html", "public.rtf", "public.png", "public.jpeg",
                                  "com.compuserve.gif", "public.webp", "public.heic", "public.heif", "public.avif",
                                  "com.microsoft.bmp", "public.tiff", "public.url", "public.url-name"}) {
        for (const TargetSource& source : targets_for_type(type)) {
            auto types = types_of(source.target);
            // The type is searched for and not compared with the whole list, because
            // text/x-moz-url reads as two types at once.
            EXPECT_NE(std::ranges::find(types, type), types.end()) << type << " via " << source.target;
        }
    }
}

TEST(TargetTypes, Decoding) {
    // The byte E9 is é in Latin-1 and becomes the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(decode_target(Decoding::Latin1, to_bytes("caf\xe9")), to_bytes("café"));
    EXPECT_EQ(decode_target(Decoding::PlainText, to_bytes("café")), to_bytes("café"));
    // On its own E9 is not valid UTF-8, so PlainText falls back to Latin-1. The line above shows
    // that valid UTF-8 is left as it is and not converted a second time.
    EXPECT_EQ(decode_target(Decoding::PlainText, to_bytes("caf\xe9")), to_bytes("café"));
    EXPECT_EQ(decode_target(Decoding::Raw, to_bytes("caf\xe9")), to_bytes("caf\xe9"));
    EXPECT_EQ(decode_target(Decoding::Html, to_bytes("<p>ü</p>")), to_bytes("<p>ü</p>"));
    EXPECT_EQ(decode_target(Decoding::Html, utf16le(u"<p>ü</p>", true)), to_bytes("<p>ü</p>"));
    EXPECT_EQ(decode_target(Decoding::MozUrl, to_bytes("https://a.example/\nA")), to_bytes("https://a.example/"));
    EXPECT_EQ(decode_target(Decoding::MozUrlName, to_bytes("https://a.example/\nA")), to_bytes("A"));
    // A missing title is nullopt and not empty bytes, so a reader can tell that there is no title
    // to give.
    EXPECT_EQ(decode_target(Decoding::MozUrlName, to_bytes("https://a.example/")), std::nullopt);
}

struct MozCase {
    const char* name;
    Bytes data;
    // Nothing here means the whole input is rejected, unlike a MozUrl whose name is nullopt, which
    // is a valid link without a title.
    std::optional<MozUrl> expected;
};

TEST(MozUrl, DecodesFirefoxAndUtf8Forms) {
    // Damage anywhere rejects the whole: a lone surrogate or bad UTF-8 in the title also discards
    // the good link before it. The odd-length case has five bytes, the mark, one full unit and
    // half of another. An empty title is no damage and reads as no title.
    const MozCase cases[] = {
        {"utf16le with bom", utf16le(u"https://ex.org/ф\nСторінка 😀", true), MozUrl{"https://ex.org/ф", "Сторінка 😀"}},
        {"utf16le without bom", utf16le(u"https://ex.org/\nTitle", false), MozUrl{"https://ex.org/", "Title"}},
        {"utf16le with nul", utf16le(std::u16string(u"https://ex.org/\nT") + u'\0', false),
         MozUrl{"https://ex.org/", "T"}},
        {"utf16be with bom", utf16be_with_bom(u"https://ex.org/\nT"), MozUrl{"https://ex.org/", "T"}},
        {"utf8", to_bytes("https://ex.org/\r\nЗаголовок\r\n"), MozUrl{"https://ex.org/", "Заголовок"}},
        {"utf8 with bom", to_bytes("\xEF\xBB\xBFhttps://ex.org/"), MozUrl{"https://ex.org/", std::nullopt}},
        {"link only", utf16le(u"https://ex.org/", true), MozUrl{"https://ex.org/", std::nullopt}},
        {"empty title", to_bytes("https://ex.org/\n"), MozUrl{"https://ex.org/", std::nullopt}},
        {"lone surrogate", utf16le(std::u16string(u"https://ex.org/\n") + char16_t(0xD800), true), std::nullopt},
        {"odd length", Bytes{0xFF, 0xFE, 'h', 0, 't'}, std::nullopt},
        {"invalid utf8", to_bytes("https://ex.org/\n\xC3("), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
        {"blank link", to_bytes("  \nTitle"), std::nullopt},
    };
    for (const MozCase& c : cases) {
        auto parsed = parse_moz_url(c.data);
        // Both sides must agree before either is dereferenced. The check below then skips the
        // cases where both are empty.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
        if (!parsed) continue;
        EXPECT_EQ(parsed->url, c.expected->url) << c.name;
        EXPECT_EQ(parsed->name, c.expected->name) << c.name;
    }
}

TEST(MozUrl, WrittenFormReadsBack) {
    Bytes written = make_moz_url("https://ex.org/😀", "Назва 😀");
    // The written form is little-endian without a byte order mark, so the reader has to recognise
    // it without that help. The emoji takes two units in the link and two in the title.
    EXPECT_EQ(written, utf16le(u"https://ex.org/😀\nНазва 😀", false));
    auto parsed = parse_moz_url(written);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->url, "https://ex.org/😀");
    EXPECT_EQ(parsed->name, "Назва 😀");
}

TEST(UriList, SplitsIntoUris) {
    using List = std::vector<std::string>;
    // Comments and blank lines are dropped, the last line needs no line end, and the https link
    // stays because the split does not look at schemes.
    EXPECT_EQ(parse_uri_list("# a comment\r\nfile:///a\r\n\r\nfile:///b%20c\r\nhttps://x.org/"),
              (List{"file:///a", "file:///b%20c", "https://x.org/"}));
    EXPECT_EQ(parse_uri_list("file:///a\nfile:///b\n"), (List{"file:///a", "file:///b"}));
    EXPECT_EQ(parse_uri_list(""), List{});
    EXPECT_EQ(parse_gnome_copied_files("copy\nfile:///a\nfile:///b"), (List{"file:///a", "file:///b"}));
    // The first line is dropped for cut as for copy, so the result does not say which of them it
    // was.
    EXPECT_EQ(parse_gnome_copied_files("cut\nfile:///a\n"), List{"file:///a"});
    // The 16 bytes are five for the verb line, nine for the URI, the written NUL and the literal's
    // own terminator, so both trailing NULs have to be removed.
    EXPECT_EQ(parse_gnome_copied_files(std::string_view("copy\nfile:///a\0", 16)), List{"file:///a"});
    // Some writers leave the verb out.
    EXPECT_EQ(parse_gnome_copied_files("file:///a"), List{"file:///a"});
}

TEST(UriList, FileUris) {
    // The scheme is matched without regard to case and must end at the colon: "files:" and a bare
    // "file" both fail, while one slash is enough after it.
    EXPECT_TRUE(clip::has_file_scheme("file:///a"));
    EXPECT_TRUE(clip::has_file_scheme("FILE://localhost/a"));
    EXPECT_TRUE(clip::has_file_scheme("file:/a"));
    EXPECT_FALSE(clip::has_file_scheme("files:///a"));
    EXPECT_FALSE(clip::has_file_scheme("sftp://host/a"));
    EXPECT_FALSE(clip::has_file_scheme("file"));
}

TEST(UriList, WrittenFormsReadBack) {
    std::vector<std::string> uris{"file:///a", "file:///b%20c"};
    // CRLF follows each URI, the last one included, whereas the other format puts a bare newline
    // between lines and none at the end.
    EXPECT_EQ(make_uri_list(uris), "file:///a\r\nfile:///b%20c\r\n");
    EXPECT_EQ(parse_uri_list(make_uri_list(uris)), uris);
    EXPECT_EQ(make_gnome_copied_files(uris), "copy\nfile:///a\nfile:///b%20c");
    EXPECT_EQ(parse_gnome_copied_files(make_gnome_copied_files(uris)), uris);
}

}  // namespace
}  // namespace quill::platform::mime
