#include <gtest/gtest.h>

#include "panel/card_frames.h"
#include "panel/filters.h"
#include "panel/geometry.h"

namespace quill::panel {
namespace {

TEST(PanelFrame, FollowsTheScreenUnderThePointer) {
    // A 700-point screen gives a 684-point panel, which takes the middle sidebar width.
    Rect frame = panel_frame(Rect{0, 0, 700, 900}, false);
    EXPECT_EQ(frame, (Rect{8, 6, 684, 326}));
    EXPECT_EQ(sidebar_width(frame.width, false), 150);

    // A 380-point screen still gets the minimum width.
    EXPECT_EQ(panel_frame(Rect{0, 0, 380, 600}, false).width, 400);

    // A second screen to the right, bottom edge: 6 points above the bottom of its area.
    EXPECT_EQ(panel_frame(Rect{1920, 24, 1280, 976}, true), (Rect{1928, 24 + 976 - 326 - 6, 1264, 326}));

    // Without any screen the fixed frame of a 768-point display.
    EXPECT_EQ(panel_frame(std::nullopt, false), (Rect{8, 6, 1008, 326}));
    EXPECT_EQ(panel_frame(std::nullopt, true), (Rect{8, 436, 1008, 326}));
}

TEST(PanelFrame, SidebarWidthSteps) {
    struct Case {
        double panel;
        bool collapsed;
        double width;
    };
    for (Case c : {Case{1200, true, 64}, Case{400, true, 64}, Case{649, false, 128}, Case{650, false, 150},
                   Case{799, false, 150}, Case{800, false, 194}}) {
        SCOPED_TRACE(c.panel);
        EXPECT_EQ(sidebar_width(c.panel, c.collapsed), c.width);
    }
}

TEST(HeaderLayout, At923ThePopupsJoinTheSearchRow) {
    // d = b − a = (1129 − 12) − 194 = 923.
    HeaderLayout wide = header_layout(1129, 194);
    ASSERT_TRUE(wide.wide);
    EXPECT_EQ(wide.period_popup, (Rect{960, 290, 118, 28}));
    EXPECT_EQ(wide.source_popup, (Rect{834, 290, 118, 28}));
    EXPECT_EQ(wide.search, (Rect{194, 290, 132, 28}));
    EXPECT_EQ(wide.shown_chips, 5u);
    EXPECT_EQ(wide.chips[0], (Rect{334, 292, 38, 24}));
    EXPECT_EQ(wide.chips[4], (Rect{334 + 42 + 58 + 86 + 98, 292, 60, 24}));
    EXPECT_EQ(wide.type_popup, (Rect{682, 290, 144, 28}));
    EXPECT_EQ(wide.card_strip, (Rect{194, 34, 923, 251}));
    EXPECT_EQ(wide.settings_button, (Rect{1086, 289, 31, 30}));
    EXPECT_EQ(wide.clip_actions_button, (Rect{1009, 8, 106, 25}));
    EXPECT_TRUE(wide.short_placeholder);  // 132 points: "Search" alone
    EXPECT_EQ(popup_font_size(wide.period_popup.width), 13);

    // One point less and they drop to a second row; the cards lose 32 points.
    HeaderLayout narrow = header_layout(1128, 194);
    ASSERT_FALSE(narrow.wide);
    EXPECT_EQ(narrow.period_popup, (Rect{1116 - 142, 258, 142, 28}));
    EXPECT_EQ(narrow.source_popup, (Rect{1116 - 142 - 8 - 142, 258, 142, 28}));
    EXPECT_EQ(narrow.search.width, 192);
    EXPECT_EQ(narrow.card_strip.height, 219);
    EXPECT_EQ(wide.card_strip.height - narrow.card_strip.height, 32);
}

TEST(HeaderLayout, NarrowPanelsShowNoChipsRatherThanAllAlone) {
    struct Case {
        const char* name;
        double panel;
        double sidebar;
    };
    // 460 with a collapsed sidebar leaves room for exactly the first chip; 400 (a 380-point
    // screen) for none.
    for (Case c : {Case{"room for All only", 460, 64}, Case{"380-point screen", 400, 128}}) {
        SCOPED_TRACE(c.name);
        HeaderLayout layout = header_layout(c.panel, c.sidebar);
        EXPECT_FALSE(layout.wide);
        EXPECT_EQ(layout.shown_chips, 0u);
        for (const auto& chip : layout.chips) EXPECT_FALSE(chip.has_value());
        // The type pop-up takes the chips' place, right after the search field.
        EXPECT_EQ(layout.type_popup.x, layout.search.right() + 8);
        EXPECT_GE(layout.type_popup.width, 1);
    }
    HeaderLayout smallest = header_layout(400, 128);
    EXPECT_EQ(smallest.search, (Rect{128, 290, 117, 28}));
    EXPECT_TRUE(smallest.short_placeholder);
    EXPECT_EQ(smallest.period_popup.width, 105);
    EXPECT_EQ(popup_font_size(smallest.period_popup.width), 12);
}

TEST(HeaderLayout, ChipsDropFromTheEnd) {
    // Widths between the extremes show a leading run of chips, never a gap.
    for (double panel = 400; panel <= 1400; panel += 7) {
        HeaderLayout layout = header_layout(panel, sidebar_width(panel, false));
        bool gap = false;
        for (const auto& chip : layout.chips) {
            if (!chip)
                gap = true;
            else
                EXPECT_FALSE(gap) << panel;
        }
        EXPECT_NE(layout.shown_chips, 1u) << panel;
        EXPECT_LE(layout.type_popup.right(), layout.wide ? layout.source_popup.x : layout.settings_button.x) << panel;
    }
}

TEST(HeaderLayout, StatusLineIsCentredOnItsRow) {
    EXPECT_EQ(status_line_frame(1008, 194, 14), (Rect{194, 13, 1008 - 194 - 132, 14}));
    EXPECT_EQ(status_line_frame(1008, 194, 60).height, 37);
}

TEST(Flipped, MeasuresFromTheTop) {
    EXPECT_EQ(flipped(Rect{10, 290, 100, 28}, 326), (Rect{10, 8, 100, 28}));
    EXPECT_EQ(flipped(flipped(Rect{1, 2, 3, 4}, 50), 50), (Rect{1, 2, 3, 4}));
}

TEST(TypePopup, OffersTheKindsNoChipShows) {
    auto titles = [](const TypePopup& popup) {
        std::vector<std::string> out;
        for (const auto& item : popup.items) out.push_back(item.title);
        return out;
    };
    HeaderLayout narrow = header_layout(400, 128);
    TypePopup all = type_popup(narrow.chips, "");
    EXPECT_EQ(titles(all), (std::vector<std::string>{"All Types", "Text", "Rich Text", "Links", "Color", "Images",
                                                     "Video", "Files"}));
    EXPECT_FALSE(all.tinted);

    HeaderLayout wide = header_layout(1400, 194);
    TypePopup more = type_popup(wide.chips, "");
    EXPECT_EQ(titles(more), (std::vector<std::string>{"More", "Rich Text", "Color", "Video"}));
    EXPECT_EQ(more.items[2].tag, 4);

    // "Images" picked in the pop-up while its chip is hidden tints the pop-up; the tag
    // maps back to the kind.
    TypePopup images = type_popup(narrow.chips, "image");
    EXPECT_EQ(images.items[images.selected].title, "Images");
    EXPECT_TRUE(images.tinted);
    EXPECT_EQ(kind_of_type_tag(images.items[images.selected].tag), "image");
    // The "All" chip afterwards resets the pop-up to its first item.
    EXPECT_EQ(type_popup(narrow.chips, "").selected, 0u);
    // A kind whose chip is shown is not in the pop-up: its first item stays selected.
    EXPECT_EQ(type_popup(wide.chips, "url").selected, 0u);
    EXPECT_EQ(kind_of_type_tag(99), "");
    EXPECT_EQ(kind_of_type_tag(-1), "");
}

TEST(Chips, OneIsOnForEachFilter) {
    EXPECT_TRUE(chip_on(0, ""));
    EXPECT_TRUE(chip_on(3, "image"));
    EXPECT_FALSE(chip_on(0, "image"));
    EXPECT_FALSE(chip_on(1, "rich"));  // rich text has no chip: none is on
    EXPECT_EQ(period_preset_of(3), 3);
    EXPECT_EQ(period_preset_of(5), 0);
    EXPECT_EQ(period_preset_of(-1), 0);
}

TEST(DrawnRange, OnlyTheVisibleCardsAndOneEachSide) {
    struct Case {
        const char* name;
        double x;
        double width;
        std::size_t cards;
        DrawnRange range;
    };
    const std::size_t many = 100'000;
    const double last_x = many * kCardPitch - 10 - 1000;
    for (Case c : {
             Case{"start", 0, 1000, many, {0, 6}},
             Case{"middle", 238 * 500 + 100, 1000, many, {499, 506}},
             Case{"end", last_x, 1000, many, {99'994, many}},
             Case{"fewer cards than fit", 0, 1000, 2, {0, 2}},
             Case{"no cards", 0, 1000, 0, {0, 0}},
             Case{"scrolled past a shrunken list", 238 * 50, 1000, 3, {3, 3}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn_range(c.x, c.width, c.cards), c.range);
    }
}

TEST(CardStrip, SizesFromTheCountAlone) {
    EXPECT_EQ(strip_document_width(100'000, 900), 100'000 * 238 - 10);
    EXPECT_EQ(strip_document_width(2, 900), 900);
    EXPECT_EQ(card_frame(3, 245), (Rect{714, 3, 228, 239}));
    EXPECT_EQ(selection_reveal_rect(3, 251), (Rect{714, 0, 230, 249}));
    EXPECT_TRUE(card_visible(3, 900, 100));
    EXPECT_FALSE(card_visible(3, 944, 100));
    EXPECT_FALSE(card_visible(3, 600, 114));
}

TEST(CardStrip, CardElementsFollowTheCardHeight) {
    CardFrames frames = card_frames(245);
    EXPECT_EQ(frames.content_box, (Rect{8, 32, 212, 189}));
    EXPECT_EQ(frames.header, (Rect{31, 222, 163, 18}));
    EXPECT_EQ(frames.text_max_lines, 11);  // floor((189 - 11) / 16)
    EXPECT_EQ(frames.web_text, (Rect{9, 9, 192, 140}));

    // The tenth card has no quick-pick number; its footer text may run to 217.
    EXPECT_EQ(footer_label_width(9, true, 25), 217 - 31);
    EXPECT_EQ(footer_label_width(8, true, 25), 191 - 31);
    EXPECT_EQ(footer_label_width(0, false, 25), 191 - 11);
    // "Ctrl+1" is wider than the 25 points kept for it: the number grows left, the text gives way.
    Rect wide_number = quick_pick_frame(14, 31.2);
    EXPECT_EQ(wide_number.right(), 218);
    EXPECT_EQ(wide_number.width, 32);
    EXPECT_EQ(footer_label_width(0, true, wide_number.width), 218 - 32 - 2 - 31);
    EXPECT_EQ(quick_pick_frame(14, 20), (Rect{193, 9, 25, 14}));
}

TEST(CardStrip, EmptyStateFillsTheVisibleStrip) {
    EmptyStateFrames frames = empty_state_frames(900, 251);
    EXPECT_EQ(frames.box, (Rect{0, 3, 896, 245}));
    EXPECT_EQ(frames.icon, (Rect{20, 132.5, 30, 30}));
    EXPECT_EQ(frames.title, (Rect{20, 97.5, 848, 25}));
    EXPECT_EQ(frames.subtitle, (Rect{20, 70.5, 848, 22}));
}

}  // namespace
}  // namespace quill::panel
