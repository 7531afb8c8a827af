/*
 * Fills small history databases through a fixture folder, converts them and checks what comes out:
 * the types and their order, the bytes, the time, and which rejection an item gets. Tests add rows
 * to `pasty`, then call `convert_all` themselves or through `converted()` and `rejection()`, which
 * both go through `only()` and expect a single item. Every such call converts again with the
 * current `rules`, so a test may change rows or rules between two calls. The `ClipTime` and
 * `FileUrl` tests need no database and call their functions directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "imports/pasty_test.h"

namespace quill::imports {
namespace {

using test::PastyFolder;

constexpr const char* kUuid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

// Takes ints so that a marker such as 255 can be listed without a cast; the narrowing happens
// here, and a value above 255 would wrap modulo 256.
Bytes bytes_of(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// `a` is taken by value, so the caller's bytes stay as they were while the copy grows and is
// returned.
Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Paths go into the XML unescaped, so one holding `&` or `<` would give a broken list. No paths at
// all give an empty array, which one of the bad cases relies on.
std::string file_list(std::initializer_list<std::string> paths) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>)";
    for (const auto& path : paths) xml += "<string>" + path + "</string>";
    return xml + "</array></plist>";
}

class Converting : public test::PastyTest {
protected:
    // The single item's conversion.
    Conversion only() {
        auto all = convert_all(rules);
        // EXPECT rather than ASSERT, because ASSERT can only leave a function that returns void.
        // The run goes on after a wrong count, so the next line has to cope with an empty result.
        // With several items the first is returned and the test has already failed.
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Conversion(Rejection::Damaged) : std::move(all.front());
    }

    // After a rejection the failure is recorded and the caller goes on with an empty item, so its
    // later checks may fail too; the first message is the one that names the cause.
    ConvertedItem converted() {
        Conversion conversion = only();
        if (auto* rejected = std::get_if<Rejection>(&conversion)) {
            ADD_FAILURE() << "rejected as " << (*rejected == Rejection::Privacy ? "privacy" : "damaged");
            return {};
        }
        return std::move(std::get<ConvertedItem>(conversion));
    }

    // Nothing means that the item was converted, so comparing with `std::nullopt` asserts that it
    // was accepted.
    std::optional<Rejection> rejection() {
        Conversion conversion = only();
        if (auto* rejected = std::get_if<Rejection>(&conversion)) return *rejected;
        return std::nullopt;
    }

    // The types of the clip's single clipboard item.
    static std::vector<std::string> types(const ConvertedItem& item) {
        std::vector<std::string> out;
        // A clip with another number of items gives a text that equals no type, so the caller's
        // comparison fails and prints the count, for example "items: 2".
        if (item.content.content.size() != 1) return {"items: " + std::to_string(item.content.content.size())};
        for (const auto& rep : item.content.content[0].representations) out.push_back(rep.type);
        return out;
    }

    // The whole data of representation `index`, read from its source when it is a picture.
    static Bytes data(ConvertedItem& item, std::size_t index) {
        for (auto& streamed : item.content.streamed) {
            if (streamed.representation != index) continue;
            Bytes out(streamed.length);
            // The buffer has exactly the announced length: a source that is shorter fails the
            // read, and one that is longer fails the check for its end. `value_or(false)` makes a
            // read error fail as well.
            EXPECT_TRUE(streamed.source->read(out).value_or(false));
            EXPECT_TRUE(streamed.source->at_end().value_or(false));
            return out;
        }
        return item.content.content.at(0).representations.at(index).data;
    }

    // gtest builds a new fixture for each test, so a limit or an ignored application set in one
    // test does not reach the next.
    ConversionRules rules{"", 8};
};

// The value is a function, not bytes, because an external value needs its file written into the
// folder of the running test. An empty optional stores NULL while empty `Bytes` store a blob of
// length zero, and both are cases.
struct ValueCase {
    const char* name;
    // ZDATA of the only content, a plain text; nothing for NULL.
    std::function<std::optional<Bytes>(PastyFolder&)> value;
    // The text that comes over, or nothing when the item is damaged.
    std::optional<std::string> text;
};

// An inline value is the byte 1 followed by the data; a reference to an external file ends in a
// zero byte. The refused cases each depart from one of these forms, or name a file that does not
// exist.
const ValueCase kValueCases[] = {
    {"Inline", [](PastyFolder&) { return PastyFolder::inline_text("hello"); }, "hello"},
    {"External", [](PastyFolder& p) { return p.add_external(kUuid, to_bytes("from a file")); }, "from a file"},
    {"ExternalInSmallLetters",
     [](PastyFolder& p) { return p.add_external("0a1b2c3d-4e5f-6789-abcd-ef0123456789", to_bytes("lower")); }, "lower"},
    {"ExternalFileMissing", [](PastyFolder&) { return PastyFolder::external_value(kUuid); }, std::nullopt},
    {"ReferenceWithAG",
     [](PastyFolder& p) {
         // The file exists under this very name, so the refusal has to come from the G, which is
         // no hexadecimal digit, and not from a missing file.
         p.add_external("0A1B2C3D-4E5F-6789-ABCD-EF012345678G", to_bytes("x"));
         return PastyFolder::external_value("0A1B2C3D-4E5F-6789-ABCD-EF012345678G");
     },
     std::nullopt},
    {"ReferenceOneByteShort",
     [](PastyFolder& p) {
         // Here too the file is present, so that only the shortened reference can be the reason
         // for the refusal.
         Bytes value = p.add_external(kUuid, to_bytes("x"));
         value.pop_back();
         return value;
     },
     std::nullopt},
    {"ReferenceWithoutItsZero",
     [](PastyFolder& p) {
         Bytes value = p.add_external(kUuid, to_bytes("x"));
         // Keeps the length and changes only the last byte, so a check of the length alone would
         // let it pass.
         value.back() = '/';
         return value;
     },
     std::nullopt},
    {"InlineMarkerAlone", [](PastyFolder&) { return bytes_of({1}); }, std::nullopt},
    {"MarkerZero", [](PastyFolder&) { return joined(bytes_of({0}), to_bytes("hello")); }, std::nullopt},
    {"MarkerThree", [](PastyFolder&) { return joined(bytes_of({3}), to_bytes("hello")); }, std::nullopt},
    {"MarkerHigh", [](PastyFolder&) { return joined(bytes_of({255}), to_bytes("hello")); }, std::nullopt},
    {"EmptyBlob", [](PastyFolder&) { return Bytes{}; }, std::nullopt},
    {"Null", [](PastyFolder&) { return std::nullopt; }, std::nullopt},
};

class ValueMarker : public Converting, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueMarker, GivesTheDataOrNothing) {
    auto item = pasty.add_item({});
    // The case's function runs before the row is added, so an external file is in place by the
    // time anything is converted.
    pasty.add_content(item, "public.utf8-plain-text", GetParam().value(pasty));
    if (!GetParam().text) {
        // The item has no other content, so losing this one leaves nothing to convert and the
        // whole item is rejected.
        EXPECT_EQ(rejection(), Rejection::Damaged);
        return;
    }
    auto clip = converted();
    ASSERT_EQ(types(clip), std::vector<std::string>{"public.utf8-plain-text"});
    EXPECT_EQ(as_text(data(clip, 0)), *GetParam().text);
}

// The case names become parts of test names, where gtest accepts only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Converting, ValueMarker, ::testing::ValuesIn(kValueCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(Converting, AValueThatIsNotABlobIsNoData) {
    auto item = pasty.add_item({});
    // The first value has the very bytes of an inline "hello", 01 68 65 6c 6c 6f, but is stored as
    // text. SQLite would hand out those bytes as a blob on request, so the stored type has to be
    // checked first. The second value is an integer.
    pasty.exec("INSERT INTO ZPASTEBOARDITEMCONTENT (ZITEM, ZTYPE, ZDATA) VALUES (" + std::to_string(item) +
               ", 'public.utf8-plain-text', CAST(x'0168656c6c6f' AS TEXT)), (" + std::to_string(item) +
               ", 'public.html', 42)");
    EXPECT_EQ(rejection(), Rejection::Damaged);
}

TEST_F(Converting, LegacyNamesBecomeTodaysTypes) {
    const std::pair<const char*, const char*> kNames[] = {
        {"public.plain-text", "public.utf8-plain-text"},
        {"NSStringPboardType", "public.utf8-plain-text"},
        {"Apple URL pasteboard type", "public.url"},
        {"Apple PNG pasteboard type", "public.png"},
        {"Apple HTML pasteboard type", "public.html"},
        {"NeXT TIFF v4.0 pasteboard type", "public.tiff"},
        {"NeXT Rich Text Format v1.0 pasteboard type", "public.rtf"},
    };
    // One item for each name, so that the names do not compete for a place in the same clip.
    for (const auto& [legacy, type] : kNames) {
        auto item = pasty.add_item({});
        pasty.add_content(item, legacy, PastyFolder::inline_text("data"));
    }
    auto all = convert_all(rules);
    ASSERT_EQ(all.size(), std::size(kNames));
    // Items of equal time come by key descending.
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto* item = std::get_if<ConvertedItem>(&all[i]);
        ASSERT_NE(item, nullptr) << kNames[all.size() - 1 - i].first;
        // With seven names, result 0 belongs to `kNames[6]` and result 6 to `kNames[0]`. Only the
        // first type is compared, because rich text may be followed by a plain text made from it.
        EXPECT_EQ(types(*item).front(), kNames[all.size() - 1 - i].second);
    }
}

TEST_F(Converting, AcceptedTypesComeInPriorityOrderAndOthersAreLeftOut) {
    // The rows go in out of priority order, so the expected order cannot come from the order of
    // insertion.
    auto item = pasty.add_item({});
    pasty.add_content(item, "public.url-name", PastyFolder::inline_text("Title"));
    pasty.add_content(item, "public.html", PastyFolder::inline_text("<b>x</b>"));
    pasty.add_content(item, "com.example.private", PastyFolder::inline_text("??"));
    pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_text("x"));
    pasty.add_content(item, "public.jpeg", PastyFolder::inline_text("jpeg"));
    pasty.add_content(item, "public.png", PastyFolder::inline_text("png"));
    pasty.add_content(item, "public.rtf", PastyFolder::inline_text("{\\rtf1 x}"));
    pasty.add_content(item, "public.url", PastyFolder::inline_text("https://example.com/"));
    auto clip = converted();
    EXPECT_EQ(types(clip), (std::vector<std::string>{"public.png", "public.jpeg", "public.utf8-plain-text",
                                                     "public.url", "public.rtf", "public.html", "public.url-name"}));
    // Pictures stay where they lie until they are streamed.
    ASSERT_EQ(clip.content.streamed.size(), 2u);
    EXPECT_EQ(clip.content.content[0].representations[0].data, Bytes{});
    // Index 0 and 1 are places among the representations, by which `data()` finds the matching
    // streamed source.
    EXPECT_EQ(as_text(data(clip, 0)), "png");
    EXPECT_EQ(as_text(data(clip, 1)), "jpeg");
}

TEST_F(Converting, AnItemOfOnlyUnknownTypesIsUnsupported) {
    auto item = pasty.add_item({});
    pasty.add_content(item, "com.example.private", PastyFolder::inline_text("??"));
    pasty.add_content(item, "", PastyFolder::inline_text("??"));
    // `Damaged` is also the rejection for items that are merely unsupported, here and in the tests
    // below whose names say so.
    EXPECT_EQ(rejection(), Rejection::Damaged);
}

TEST_F(Converting, AnImageRowWithoutAnAcceptedTypeIsATiff) {
    auto image = pasty.add_image(PastyFolder::inline_text("tiff bytes"));
    auto item = pasty.add_item({});
    // The content has data of its own, but under a type that is not accepted, so the linked image
    // row is used and its bytes are called a TIFF.
    pasty.add_content(item, "com.apple.icns", PastyFolder::inline_text("icns"), image);
    auto clip = converted();
    EXPECT_EQ(types(clip), std::vector<std::string>{"public.tiff"});
    EXPECT_EQ(as_text(data(clip, 0)), "tiff bytes");
}

TEST_F(Converting, APictureWithoutDataOfItsOwnTakesItsImageRow) {
    auto image = pasty.add_image(pasty.add_external(kUuid, to_bytes("png in a file")));
    auto item = pasty.add_item({});
    // The type comes from the content and the bytes from the image row. That row holds a reference
    // to an external file, so image rows are read by the same value rules as contents.
    pasty.add_content(item, "public.png", std::nullopt, image);
    auto clip = converted();
    EXPECT_EQ(types(clip), std::vector<std::string>{"public.png"});
    EXPECT_EQ(as_text(data(clip, 0)), "png in a file");
}

TEST_F(Converting, MoreThan128ContentsIsUnsupported) {
    for (int count : {128, 129}) {
        // The times are 872 for the item with 128 contents and 871 for the one with 129. The later
        // item comes first, which fixes which result is which below.
        auto item = pasty.add_item({.created = 1000.0 - count});
        for (int i = 0; i < count; ++i)
            pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_text(std::to_string(i)));
    }
    auto all = convert_all(rules);
    ASSERT_EQ(all.size(), 2u);
    auto* first = std::get_if<ConvertedItem>(&all[0]);
    ASSERT_NE(first, nullptr);
    // All 128 contents have the same type and each one comes over, so repeats of a type are
    // neither merged nor dropped.
    EXPECT_EQ(first->content.content[0].representations.size(), 128u);
    EXPECT_EQ(std::get<Rejection>(all[1]), Rejection::Damaged);
}

TEST_F(Converting, PrivacyMarkersAndIgnoredApplicationsAreKeptOut) {
    auto item = pasty.add_item({});
    pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_text("secret"));
    // The marker has no data: its type alone is enough to keep the whole item out, along with the
    // text beside it.
    pasty.add_content(item, "org.nspasteboard.ConcealedType", std::nullopt);
    EXPECT_EQ(rejection(), Rejection::Privacy);

    // Removes the marker, so that the next rejection can only come from the ignored application.
    pasty.exec("DELETE FROM ZPASTEBOARDITEMCONTENT WHERE ZTYPE <> 'public.utf8-plain-text'");
    pasty.exec("UPDATE ZPASTEBOARDITEM SET ZAPPLICATION = " + std::to_string(pasty.add_app("Vault", "COM.Vault.App")));
    // The list holds one entry per line. Spaces around an entry and the case of letters do not
    // count, so this one matches "COM.Vault.App".
    rules.ignored_apps = "other\n  com.vault.app  \n";
    EXPECT_EQ(rejection(), Rejection::Privacy);
    // Only the beginning of the bundle name, which is not enough: an entry has to match as a
    // whole.
    rules.ignored_apps = "com.vault";
    EXPECT_EQ(rejection(), std::nullopt);
}

TEST_F(Converting, TheItemsTimeTitleSourceAndSpaceComeOver) {
    auto space = pasty.add_space("S", "Work", 0);
    auto app = pasty.add_app("Editor", "com.example.editor");
    pasty.add_text_item("x", {.created = 1.25, .title = "Named", .app = app, .space = space});
    auto clip = converted();
    // The stored time counts seconds from the start of 2001, which is 978,307,200 seconds after
    // the Unix epoch. 1.25 added to that and multiplied by 1000 gives this value.
    EXPECT_EQ(clip.time, 978'307'201'250);
    EXPECT_EQ(clip.title, "Named");
    EXPECT_EQ(clip.application, "Editor");
    EXPECT_EQ(clip.bundle, "com.example.editor");
    EXPECT_EQ(clip.space, space);
}

TEST_F(Converting, AnItemWithoutATimeIsUnsupported) {
    pasty.add_text_item("x", {.created = std::nullopt});
    // A finite number, but its milliseconds do not fit into 64 bits.
    pasty.add_text_item("y", {.created = 1e300});
    pasty.exec("INSERT INTO ZPASTEBOARDITEM (ZCREATEDAT) VALUES ('yesterday')");
    auto all = convert_all(rules);
    ASSERT_EQ(all.size(), 3u);
    for (const auto& conversion : all) EXPECT_EQ(std::get<Rejection>(conversion), Rejection::Damaged);
}

TEST(ClipTime, RoundsToTheNearestMillisecondHalvesAwayFromZero) {
    // 0.0625 s is 62.5 ms and goes up to 63; the same distance before the Unix epoch is -62.5 ms
    // and goes down to -63. The stamps of 9.3e15 s would be 9.3e18 ms, past the 64-bit limit of
    // about 9.22e18, so they give nothing instead of overflowing.
    const std::pair<double, std::optional<std::int64_t>> kCases[] = {
        {0.0, 978'307'200'000},
        {0.0004, 978'307'200'000},
        // Sixteenths of a second: exact halves of a millisecond.
        {0.0625, 978'307'200'063},
        {-978'307'200.0, 0},
        {-978'307'200.0625, -63},
        {-978'307'200.0004, 0},
        {9.3e15, std::nullopt},
        {-9.3e15, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& [stamp, expected] : kCases) EXPECT_EQ(clip_time(stamp), expected) << stamp;
}

TEST(FileUrl, EncodesWhatAPathMayNotHoldInAUrl) {
    // Encoding works on the UTF-8 bytes, so ü becomes the two escapes %C3%BC. The percent sign is
    // itself encoded, and a path without a leading slash gives no URL.
    const std::pair<const char*, std::optional<std::string>> kCases[] = {
        {"/Users/me/Report.pdf", "file:///Users/me/Report.pdf"},
        {"/Users/me/My File.txt", "file:///Users/me/My%20File.txt"},
        {"/a/100%?#[]", "file:///a/100%25%3F%23%5B%5D"},
        {"/Прага/ü", "file:///%D0%9F%D1%80%D0%B0%D0%B3%D0%B0/%C3%BC"},
        {"/keep-._~!$&'()*+,;=:@", "file:///keep-._~!$&'()*+,;=:@"},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, url] : kCases) EXPECT_EQ(file_url_of_path(path), url) << path;
    // The length is given because a plain C string would end at the zero byte and leave "/a", a
    // valid path.
    EXPECT_EQ(file_url_of_path(std::string("/a\0b", 4)), std::nullopt);
    // The byte FF occurs nowhere in UTF-8.
    EXPECT_EQ(file_url_of_path("/bad\xff"), std::nullopt);
}

TEST_F(Converting, FilesBecomeOneItemEachAndNothingElse) {
    auto item = pasty.add_item({});
    pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_text("Report.pdf"));
    pasty.add_content(item, "NSFilenamesPboardType",
                      PastyFolder::inline_text(file_list({"/Users/me/Report.pdf", "/Users/me/My File.txt"})));
    // Names the first file of the list again, so three references have to give two items.
    pasty.add_content(item, "public.file-url", PastyFolder::inline_text("file:///Users/me/Report.pdf"));
    pasty.add_content(item, "public.png", PastyFolder::inline_text("icon"));
    auto clip = converted();
    ASSERT_EQ(clip.content.content.size(), 2u) << "the same file named twice is one file";
    EXPECT_TRUE(clip.content.streamed.empty());
    const std::string urls[] = {"file:///Users/me/Report.pdf", "file:///Users/me/My%20File.txt"};
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(clip.content.content[i].representations.size(), 1u);
        EXPECT_EQ(clip.content.content[i].representations[0].type, "public.file-url");
        EXPECT_EQ(as_text(clip.content.content[i].representations[0].data), urls[i]);
    }
}

TEST_F(Converting, BadFileReferencesMakeTheItemUnsupported) {
    std::vector<std::string> too_many;
    std::string many = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>)";
    // Gives /f0 to /f64, 65 paths, one more than the list of 64 that is accepted further down.
    for (int i = 0; i < 65; ++i) many += "<string>/f" + std::to_string(i) + "</string>";
    many += "</array></plist>";
    const std::pair<const char*, std::string> kCases[] = {
        {"public.file-url", "https://example.com/file"},
        {"public.file-url", "file:relative"},
        {"public.file-url", "file://server/share/a"},
        {"NSFilenamesPboardType", file_list({})},
        {"NSFilenamesPboardType", many},
        {"NSFilenamesPboardType", file_list({"relative/path"})},
        {"NSFilenamesPboardType", R"(<plist version="1.0"><array><integer>1</integer></array></plist>)"},
        {"NSFilenamesPboardType", R"(<plist version="1.0"><string>/a</string></plist>)"},
        {"NSFilenamesPboardType", "not a property list"},
        {"NSFilenamesPboardType", file_list({std::string(262'144, 'a')})},
    };
    for (const auto& [type, value] : kCases) {
        // Clears the previous case, since `only()` expects a single item.
        pasty.exec("DELETE FROM ZPASTEBOARDITEMCONTENT; DELETE FROM ZPASTEBOARDITEM");
        auto item = pasty.add_item({});
        // This text would convert well on its own. The rejection shows that a bad file reference
        // spoils the whole item instead of letting the text stand in for it.
        pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_text("text"));
        pasty.add_content(item, type, PastyFolder::inline_text(value));
        EXPECT_EQ(rejection(), Rejection::Damaged) << type << " " << value.substr(0, 80);
    }
}

TEST_F(Converting, AFileListWithinItsLimitsIsRead) {
    std::string many = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>)";
    // The paths all differ, because the same file named twice would count once.
    for (int i = 0; i < 64; ++i) many += "<string>/f" + std::to_string(i) + "</string>";
    many += "</array></plist>";
    auto item = pasty.add_item({});
    pasty.add_content(item, "NSFilenamesPboardType", PastyFolder::inline_text(many));
    EXPECT_EQ(converted().content.content.size(), 64u);
}

TEST_F(Converting, RichTextAloneGainsItsPlainText) {
    auto item = pasty.add_item({});
    pasty.add_content(item, "public.rtf", PastyFolder::inline_text("{\\rtf1\\ansi Hello \\b world\\b0}"));
    auto clip = converted();
    // The derived text is appended after the rich text, although a plain text that the item brings
    // itself is placed before it.
    EXPECT_EQ(types(clip), (std::vector<std::string>{"public.rtf", "public.utf8-plain-text"}));
    EXPECT_EQ(as_text(data(clip, 1)), "Hello world");
}

TEST_F(Converting, DataOverTheBudgetIsLeftOut) {
    rules.item_limit_mib = 1;
    auto item = pasty.add_item({});
    // One byte over the limit of 1 MiB, which is 1,048,576 bytes; the text below fills the limit
    // exactly and stays.
    pasty.add_content(item, "public.html", PastyFolder::inline_value(Bytes(1'048'577, 'h')));
    pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_value(Bytes(1'048'576, 't')));
    auto clip = converted();
    EXPECT_EQ(types(clip), std::vector<std::string>{"public.utf8-plain-text"});

    // With a picture the budget for the rest is 8 MiB, whatever the per-clip limit.
    pasty.add_content(item, "public.png", PastyFolder::inline_value(Bytes(20'000'000, 'p')));
    // One byte over 8 MiB, so the rich text is left out. Text and HTML together take 2,097,153
    // bytes, so the HTML refused above now comes over, and the 20,000,000 bytes of the picture do
    // not count against the budget.
    pasty.add_content(item, "public.rtf", PastyFolder::inline_value(Bytes(8 * 1'048'576 + 1, 'r')));
    clip = converted();
    EXPECT_EQ(types(clip), (std::vector<std::string>{"public.png", "public.utf8-plain-text", "public.html"}));
    EXPECT_EQ(clip.content.streamed.at(0).length, 20'000'000u);
}

}  // namespace
}  // namespace quill::imports
