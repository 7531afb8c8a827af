/*
 * Checks the texts and looks of a card as plain functions of a ClipRecord: age, header, kind,
 * content, colours, footer, tooltip and accessible name. clip() builds a record with fixed values,
 * the tests change single fields, and tables of cases hold the expected results. ScopedLanguage
 * sets the language until its scope ends, so a test that ends in Ukrainian makes its English
 * checks first.
 */
#include <gtest/gtest.h>

#include "language_guard.h"
#include "panel/card_text.h"

namespace quill::panel {
namespace {

using test::ScopedLanguage;

store::ClipRecord clip(std::string kind, std::string preview) {
    store::ClipRecord record;
    record.id = 7;
    record.kind = std::move(kind);
    record.preview = std::move(preview);
    record.source = "Text Editor";
    record.time = 1'000'000;
    record.bytes = 2048;
    return record;
}

TEST(RelativeAge, BoundariesInBothLanguages) {
    struct Case {
        std::int64_t elapsed;
        const char* en;
        const char* uk;
    };
    // The values stand on both sides of each change of unit, and the age is rounded down:
    // 3'599'999 ms is just short of 60 minutes and reads "59 min". A copy from the future (-5000)
    // counts as just now, and days are not gathered into weeks. The LL is needed because 40 days
    // are 3'456'000'000 ms, too many for a 32-bit int.
    for (Case c :
         {Case{-5000, "just now", "щойно"}, Case{59'999, "just now", "щойно"}, Case{60'000, "1 min", "1 хв"},
          Case{3'599'999, "59 min", "59 хв"}, Case{3'600'000, "1 hr", "1 год"}, Case{86'399'999, "23 hr", "23 год"},
          Case{86'400'000, "1 d", "1 дн."}, Case{40 * 86'400'000LL, "40 d", "40 дн."}}) {
        SCOPED_TRACE(c.elapsed);
        const std::int64_t copied = 1'700'000'000'000;
        {
            // The block ends the English scope before the Ukrainian one begins, so the two do not
            // overlap.
            ScopedLanguage english(Language::English);
            EXPECT_EQ(relative_age(copied + c.elapsed, copied), c.en);
        }
        ScopedLanguage ukrainian(Language::Ukrainian);
        EXPECT_EQ(relative_age(copied + c.elapsed, copied), c.uk);
    }
}

TEST(CardText, HeaderRules) {
    struct Case {
        const char* name;
        store::ClipRecord record;
        const char* header;
    };
    auto titled = clip("url", "/path");
    titled.title = "Release notes";
    auto video = clip("file", "/home/me/clip.mp4");
    video.preview_kind = "video";
    // For files the preview holds one path a line: two lines make a collection, a single path
    // gives its last component, and the slash that ends a folder's path is dropped first. A title
    // comes before any of this.
    for (const Case& c : {
             Case{"title wins", titled, "Release notes"},
             Case{"several files", clip("file", "/home/me/a.txt\n/home/me/b.txt"), "File Collection"},
             Case{"one file", clip("file", "/home/me/report.pdf"), "report.pdf"},
             Case{"a folder", clip("file", "/home/me/Projects/"), "Projects"},
             Case{"a video file", video, "clip.mp4"},
             Case{"kind label", clip("rich", "Hello"), "Rich Text"},
             Case{"unknown kind reads as text", clip("snippet", "x"), "Text"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card_header(c.record), c.header);
    }
    ScopedLanguage ukrainian(Language::Ukrainian);
    EXPECT_EQ(card_header(clip("file", "/a\n/b")), "Добірка файлів");
    EXPECT_EQ(card_header(clip("image", "")), "Зображення");
}

TEST(CardText, KindLookFollowsThePreviewKind) {
    auto picture = clip("file", "/home/me/cat.png");
    // The preview kind takes precedence over the kind: this is a file that looks like an image.
    // Where it is empty, as in the next checks, the kind decides, and an unknown one falls back to
    // Text.
    picture.preview_kind = "image";
    EXPECT_EQ(kind_look(picture), KindLook::Image);
    EXPECT_EQ(kind_look(clip("file", "/x")), KindLook::File);
    EXPECT_EQ(kind_look(clip("color", "#fff")), KindLook::Color);
    EXPECT_EQ(kind_look("whatever", ""), KindLook::Text);
}

TEST(CardText, ContentCases) {
    auto link = clip("url", "/releases");
    link.web_host = "example.org";
    auto picture_file = clip("file", "/home/me/cat.png");
    struct Case {
        const char* name;
        store::ClipRecord record;
        bool thumbnail;
        CardContent content;
    };
    // Whether a thumbnail exists is passed beside the record, so the same image gives Thumbnail or
    // ImagePlaceholder. A colour has to parse after trimming: "  #A03523 " does, "#12" does not
    // and is shown as text.
    for (const Case& c : {
             Case{"colour", clip("color", "  #A03523 "), false, CardContent::ColorSwatch},
             Case{"colour kind that no longer parses", clip("color", "#12"), false, CardContent::Text},
             Case{"link", link, false, CardContent::WebLink},
             Case{"image with thumbnail", clip("image", ""), true, CardContent::Thumbnail},
             Case{"file with thumbnail", picture_file, true, CardContent::Thumbnail},
             Case{"image without thumbnail", clip("image", ""), false, CardContent::ImagePlaceholder},
             Case{"text", clip("text", "hello"), false, CardContent::Text},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card_content(c.record, c.thumbnail), c.content);
    }
    EXPECT_EQ(color_card_text(clip("color", "  #A03523 \n")), "#A03523");
    // Only file clips are cut down to names, a line for each path. The text clip below looks like
    // a path too and stays as it is.
    EXPECT_EQ(card_body_text(clip("file", "/home/me/a.txt\n/srv/b/\n/c")), "a.txt\nb\nc");
    EXPECT_EQ(card_body_text(clip("text", "/not/a/file")), "/not/a/file");
}

TEST(ColorCard, TextStaysReadableOnItsFill) {
    const Rgb light_box{0xF7, 0xF6, 0xF7};
    const Rgb dark_box{0x17, 0x17, 0x1A};
    // The fourth number is the alpha; at 255 the box behind does not show and the colour comes out
    // unchanged.
    Rgb white_on_light = composite({255, 255, 255, 255}, light_box);
    EXPECT_EQ(white_on_light, (Rgb{255, 255, 255}));
    EXPECT_TRUE(wants_dark_text(white_on_light));
    EXPECT_FALSE(wants_dark_text(composite({0, 0, 0, 255}, light_box)));
    // Transparent colours show the box through them, rounded to the nearest value.
    EXPECT_EQ(composite({255, 0, 0, 0}, dark_box), dark_box);
    // Alpha 128 gives the colour 128/255 and the box 127/255. Red is 128 + 23 × 127/255 = 139.45,
    // so 139; green is 11.45, so 11; blue is 26 × 127/255 = 12.95, so 13, where cutting off would
    // give 12.
    EXPECT_EQ(composite({255, 0, 0, 128}, dark_box), (Rgb{139, 11, 13}));
    // Near the threshold: mid grey 0x76 (L ≈ 0.181) takes black text, 0x75 (L ≈ 0.178) white.
    EXPECT_TRUE(wants_dark_text({0x76, 0x76, 0x76}));
    // Black and white text have equal contrast where (L + 0.05)² = 1.05 × 0.05, at L ≈ 0.179. The
    // two neighbouring greys lie on either side of that value.
    EXPECT_FALSE(wants_dark_text({0x75, 0x75, 0x75}));
}

TEST(CardText, FooterTooltipAndQuickPick) {
    auto record = clip("text", "hello");
    EXPECT_EQ(footer_text(record, record.time + 120'000), "Text Editor  ·  2 min");
    // Without a source the separator goes as well and the age stands alone.
    record.source.clear();
    EXPECT_EQ(footer_text(record, record.time), "just now");

    EXPECT_EQ(card_tooltip(clip("text", "x")), "Text · 2.0 KiB · Double-click to paste · Drag to another app");
    auto big = clip("image", "");
    big.bytes = 1'258'291;  // 1228.8 KiB
    EXPECT_EQ(card_tooltip(big), "Images · 1228.8 KiB · Double-click to paste · Drag to another app");
    // Sizes stay in KiB with one decimal whatever their magnitude: 100 / 1024 = 0.098 is shown as
    // 0.1.
    big.bytes = 100;
    EXPECT_EQ(card_tooltip(big), "Images · 0.1 KiB · Double-click to paste · Drag to another app");

    // The index counts from 0 and the keys from 1, so index 8 is the last with a shortcut.
    EXPECT_EQ(quick_pick_label(0), "Ctrl+1");
    EXPECT_EQ(quick_pick_label(8), "Ctrl+9");
    EXPECT_FALSE(quick_pick_label(9).has_value());

    auto link = clip("url", "/releases");
    link.web_host = "example.org";
    EXPECT_EQ(card_accessible_name(link), "Links, example.org /releases");
    // A title takes the place of the preview; the kind label and the host stay in front of it.
    link.title = "Releases";
    EXPECT_EQ(card_accessible_name(link), "Links, example.org Releases");
    EXPECT_EQ(card_accessible_name(clip("text", "hi")), "Text,  hi");

    ScopedLanguage ukrainian(Language::Ukrainian);
    EXPECT_EQ(card_tooltip(clip("text", "x")),
              "Текст · 2.0 КіБ · Подвійний клік для вставки · Перетягніть до іншої програми");
}

TEST(CardText, PathComponents) {
    // The root has no component after its slash and is returned whole.
    EXPECT_EQ(last_path_component("/"), "/");
    EXPECT_EQ(last_path_component("/a"), "a");
    EXPECT_EQ(last_path_component("relative"), "relative");
    // Empty lines, including the one after a final line break, give no path. The results are views
    // into the text passed in, which must outlive them; a literal does.
    EXPECT_EQ(file_paths("/a\n\n/b\n"), (std::vector<std::string_view>{"/a", "/b"}));
}

}  // namespace
}  // namespace quill::panel
