// The items and types of a copy, as both desktops' readers see them, from the names an owner
// offers and what each fetch brings.
#include "platform/mime/offer_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "clip/privacy.h"
#include "clip/vocabulary.h"

namespace quill::platform::mime {
namespace {

// An owner that serves fixed bytes per target and counts the fetches.
struct Owner {
    // The transparent comparator lets fetch() look a string_view up without building a string
    // first.
    std::map<std::string, std::string, std::less<>> data;
    // Counts refused and oversized requests too, because fetch() adds one before it looks at the
    // data. Reading a count with [] inserts a zero entry, so a check for an empty map has to come
    // before such a read.
    std::map<std::string, int, std::less<>> fetches;

    // The returned function holds a pointer to this Owner, which must outlive it. Functions from
    // repeated calls share the same data and counters.
    FetchTarget fetch() {
        return [this](std::string_view target, std::optional<std::size_t> limit) -> ClipboardRead {
            ++fetches[std::string(target)];
            auto found = data.find(target);
            // A name absent from data stands for a refusal, so a test can list a target in
            // take_look() and still have its fetch bring nothing.
            if (found == data.end()) return {};
            // Data of exactly the limit still passes: 1000 bytes are too large for a limit of 999
            // but not for 1000.
            if (limit && found->second.size() > *limit) return {ClipboardRead::Status::TooLarge, {}};
            return {ClipboardRead::Status::Data, to_bytes(found->second)};
        };
    }
};

std::string text_of(const ClipboardRead& read) { return std::string(as_text(read.data)); }

TEST(OfferModel, TextEncodingsFoldIntoOneTypeAndTheBestIsRead) {
    Owner owner;
    owner.data = {{"text/plain", "latin"}, {"UTF8_STRING", "utf8"}, {"text/plain;charset=utf-8", "best"}};
    OfferModel model;
    // Five names go in and one type comes out: TARGETS is no content, UTF8_STRING is repeated, and
    // the rest are encodings of the same text.
    model.take_look({"TARGETS", "text/plain", "UTF8_STRING", "text/plain;charset=utf-8", "UTF8_STRING"}, owner.fetch());
    EXPECT_EQ(model.types(), std::vector<std::string>{std::string(clip::kPlainTextType)});
    ASSERT_EQ(model.item_count(), 1u);
    // The three targets hold different bytes, so the text tells which one was fetched. The charset
    // target wins although text/plain is listed before it.
    EXPECT_EQ(text_of(model.read(0, clip::kPlainTextType, std::nullopt, owner.fetch())), "best");
}

TEST(OfferModel, AFileListBecomesOneItemPerFile) {
    Owner owner;
    // The comment line must not become an item, and the other list names a different file so that
    // reading from it would show.
    owner.data = {{"text/uri-list", "# comment\r\nfile:///tmp/a.txt\r\nfile:///tmp/b%20c.png\r\n"},
                  {"x-special/gnome-copied-files", "copy\nfile:///elsewhere"}};
    OfferModel model;
    model.take_look({"x-special/gnome-copied-files", "text/uri-list"}, owner.fetch());
    ASSERT_EQ(model.item_count(), 2u);
    EXPECT_EQ(model.item_types(1), std::vector<std::string>{std::string(clip::kFileUrlType)});
    EXPECT_EQ(text_of(model.read(0, clip::kFileUrlType, std::nullopt, owner.fetch())), "file:///tmp/a.txt");
    EXPECT_EQ(text_of(model.read(1, clip::kFileUrlType, std::nullopt, owner.fetch())), "file:///tmp/b%20c.png");
    EXPECT_EQ(owner.fetches["x-special/gnome-copied-files"], 0) << "text/uri-list is read first";
}

struct HintCase {
    const char* what;
    std::optional<std::string> hint;  // nothing: the owner refuses it
    bool concealed;
};

TEST(OfferModel, ThePasswordHintConcealsTheCopy) {
    const HintCase cases[] = {
        {"secret", "secret", true},
        {"secret with blanks around", " secret\n", true},
        {"another value", "accepted", false},
        {"refused", std::nullopt, true},
        {"longer than a hint is", std::string(100, 's'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Owner owner;
        owner.data = {{"text/plain;charset=utf-8", "hunter2"}};
        // The hint is always listed in take_look() below but stored just when the case has one, so
        // the refused case is a target that is named and then brings nothing.
        if (c.hint) owner.data["x-kde-passwordManagerHint"] = *c.hint;
        OfferModel model;
        model.take_look({"text/plain;charset=utf-8", "x-kde-passwordManagerHint"}, owner.fetch());
        auto types = model.types();
        bool concealed = std::ranges::find(types, clip::kConcealedType) != types.end();
        EXPECT_EQ(concealed, c.concealed);
    }
}

TEST(OfferModel, ALinkAndItsTitleComeFromOneFetch) {
    Owner owner;
    owner.data = {{"text/x-moz-url", "https://example.org/\nExample"}};
    OfferModel model;
    model.take_look({"text/x-moz-url"}, owner.fetch());
    EXPECT_EQ(text_of(model.read(0, clip::kUrlType, std::nullopt, owner.fetch())), "https://example.org/");
    EXPECT_EQ(text_of(model.read(0, clip::kUrlNameType, std::nullopt, owner.fetch())), "Example");
    // The count covers take_look() and both reads, so the link and the title have to be decoded
    // from the same kept bytes.
    EXPECT_EQ(owner.fetches["text/x-moz-url"], 1);
}

TEST(OfferModel, DataOverTheBudgetIsTooLargeAndNotKept) {
    Owner owner;
    owner.data = {{"image/png", std::string(1000, 'p')}};
    OfferModel model;
    model.take_look({"image/png"}, owner.fetch());
    // The limit is one byte below the size of the image, the closest value that must fail.
    auto read = model.read(0, "public.png", 999, owner.fetch());
    EXPECT_EQ(read.status, ClipboardRead::Status::TooLarge);
    EXPECT_TRUE(read.data.empty());
}

// Names no table knows stand for themselves, so a marker such as the restored type is seen;
// thousands of them are taken as they come.
TEST(OfferModel, UnknownNamesAreTypesOfTheirOwnAndRepeatsCountOnce) {
    std::vector<std::string> names;
    // The remainder runs through 0 to 2499 twice, giving 2500 distinct names. With the marker
    // added below that makes 2501 types, and the marker stays last because order follows first
    // appearance.
    for (int i = 0; i < 5000; ++i) names.push_back("application/x-many-" + std::to_string(i % 2500));
    names.push_back("org.nspasteboard.RestoredType");
    Owner owner;
    OfferModel model;
    model.take_look(names, owner.fetch());
    EXPECT_EQ(model.types().size(), 2501u);
    EXPECT_EQ(model.types().back(), "org.nspasteboard.RestoredType");
    EXPECT_TRUE(owner.fetches.empty()) << "nothing is fetched before it is read";
}

}  // namespace
}  // namespace quill::platform::mime
