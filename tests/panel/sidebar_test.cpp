/*
 * Checks the sidebar's layout arithmetic and its texts as plain values, with no window involved.
 * sidebar_frames splits the panel's side strip, spaces_list turns the stored spaces into rows
 * within the list frame it yields, and expanded_row_labels places the name and count inside one
 * row. The sizes passed on are the same numbers: 166 × 182 and 42 × 212 are the list frames of the
 * first test. All y values count from the bottom edge, so the first row has the largest y. Tests
 * that compare translated names or digit grouping set the language through a scoped guard first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "language_guard.h"
#include "panel/filters.h"
#include "panel/sidebar.h"

namespace quill::panel {
namespace {

using test::ScopedLanguage;

// The ids match the row numbers in the lists below, because "History" takes row 0 and the spaces
// follow in order: "travel", id 4, is row 4.
const std::vector<store::Space> kSpaces{
    {1, std::string(store::kFavoritesName), 0},
    {2, std::string(store::kPersonalName), 1},
    {3, std::string(store::kWorkName), 2},
    {4, "travel", 0},
};

TEST(Sidebar, FramesCollapsedAndExpanded) {
    SidebarFrames wide = sidebar_frames(194, false);
    // The strip gives up 16 of its width: 194 becomes 178, and the one-unit divider sits on the
    // last of these, at 177. The list and the button lose 12 more, 6 on each side, which leaves
    // 166.
    EXPECT_EQ(wide.inner_width, 178);
    EXPECT_EQ(wide.view, (Rect{0, 0, 178, 326}));
    EXPECT_EQ(wide.divider, (Rect{177, 0, 1, 326}));
    EXPECT_EQ(wide.title, (Rect{41, 292, 135, 24}));
    EXPECT_EQ(wide.title_font_size, 18);
    EXPECT_EQ(wide.spaces_list, (Rect{6, 52, 166, 182}));
    EXPECT_EQ(wide.new_space_button, (Rect{6, 12, 166, 30}));
    EXPECT_FALSE(wide.short_new_space_title);

    EXPECT_EQ(sidebar_frames(150, false).title_font_size, 14);  // 134 < 150
    SidebarFrames middle = sidebar_frames(128, false);
    EXPECT_EQ(middle.title_font_size, 12);
    EXPECT_TRUE(middle.short_new_space_title);

    // Collapsed, the 32-wide buttons start at 8 and so sit centred in 48, which is 64 less the
    // same 16. The title and the section label are absent rather than empty.
    SidebarFrames narrow = sidebar_frames(64, true);
    EXPECT_FALSE(narrow.title.has_value());
    EXPECT_FALSE(narrow.section_label.has_value());
    EXPECT_EQ(narrow.spaces_list, (Rect{3, 52, 42, 212}));
    EXPECT_EQ(narrow.new_space_button, (Rect{8, 12, 32, 30}));
    EXPECT_EQ(narrow.collapse_button, (Rect{8, 288, 32, 32}));
}

TEST(SpacesList, RowsIconsAndSelection) {
    ScopedLanguage english(Language::English);
    SpacesList list = spaces_list(kSpaces, 4, false, 166, 182);
    ASSERT_EQ(list.rows.size(), 5u);
    EXPECT_EQ(list.row_pitch, 34);
    // Five rows of 34 need 170, less than the 182 in view, so the document takes the height of the
    // view and no scroller shows.
    EXPECT_EQ(list.document_height, 182);
    EXPECT_FALSE(list.shows_scroller);
    EXPECT_EQ(list.rows[0].name, "History");
    EXPECT_EQ(list.rows[0].icon, SpaceIcon::History);
    EXPECT_FALSE(list.rows[0].selected);
    // A row is 31 high in a pitch of 34, which leaves a gap of 3. The first row starts one pitch
    // below the top, at 148.
    EXPECT_EQ(list.rows[0].frame, (Rect{0, 182 - 34, 166, 31}));
    EXPECT_EQ(list.rows[1].name, "Favorites");
    EXPECT_EQ(list.rows[1].icon, SpaceIcon::Star);
    EXPECT_EQ(list.rows[2].tone, SpaceTone::Personal);
    EXPECT_EQ(list.rows[3].icon, SpaceIcon::Briefcase);
    EXPECT_EQ(list.rows[4].icon, SpaceIcon::Bookmark);
    EXPECT_TRUE(list.rows[4].selected);
    EXPECT_EQ(list.rows[4].tone, SpaceTone::Accent);
    EXPECT_EQ(list.rows[4].icon_frame, (Rect{7, 7, 17, 17}));

    // Without a filter "History" is the selected row.
    EXPECT_TRUE(spaces_list(kSpaces, std::nullopt, false, 166, 182).rows[0].selected);
}

TEST(SpacesList, CollapsedShowsCapitalInitials) {
    // In a column 42 wide the 17-wide icon is centred at (42 − 17) / 2 = 12.5, so half units are
    // kept and not rounded.
    SpacesList list = spaces_list(kSpaces, 4, true, 42, 212);
    EXPECT_EQ(list.row_pitch, 41);
    EXPECT_EQ(list.rows[4].icon, SpaceIcon::Initial);
    EXPECT_EQ(list.rows[4].initial, "T");
    // Selected and collapsed: the icon moves up to leave room for the count.
    EXPECT_EQ(list.rows[4].icon_frame, (Rect{12.5, 17, 17, 17}));
    EXPECT_EQ(list.rows[1].icon, SpaceIcon::Star);
    // The first letter takes two bytes in UTF-8, so the initial has to be cut by character and
    // capitalised beyond ASCII. An empty name gives an empty initial.
    EXPECT_EQ(initial_of("ґанок"), "Ґ");
    EXPECT_EQ(initial_of(""), "");
}

// The space keeps id 1 but not the stored name, so the star must hang on the name and not on the
// id or the position.
TEST(SpacesList, FavoritesOnlyUnderItsStoredName) {
    ScopedLanguage english(Language::English);
    std::vector<store::Space> renamed{{1, "Keep", 0}};
    SpacesList list = spaces_list(renamed, std::nullopt, false, 166, 182);
    EXPECT_EQ(list.rows[1].name, "Keep");
    EXPECT_EQ(list.rows[1].icon, SpaceIcon::Bookmark);
}

TEST(SpacesList, TallListsScroll) {
    std::vector<store::Space> many;
    for (int i = 1; i <= 9; ++i) many.push_back({i + 10, "space " + std::to_string(i), 0});
    SpacesList list = spaces_list(many, std::nullopt, false, 166, 182);
    // Nine spaces and "History" make ten rows of 34, so 340 passes the 182 in view and the last
    // row ends exactly at the bottom.
    EXPECT_EQ(list.document_height, 340);
    EXPECT_TRUE(list.shows_scroller);
    EXPECT_EQ(list.rows.back().frame.y, 0);
}

TEST(SpaceRowLabels, TheCountFollowsTheShortenedName) {
    RowLabels plain = expanded_row_labels(166, false, 300, 0);
    // A name of 300 is cut to what the row leaves: 166 − 29 − 3 = 134.
    EXPECT_EQ(plain.name, (Rect{29, 6, 134, 19}));
    EXPECT_FALSE(plain.count.has_value());

    RowLabels selected = expanded_row_labels(166, true, 40.2, 15.5);
    // Measured widths round up, so the text is not clipped: 40.2 becomes 41 and 15.5 becomes 16.
    // The count starts 2 after the name: 29 + 41 + 2 = 72.
    EXPECT_EQ(selected.name, (Rect{29, 6, 41, 19}));
    EXPECT_EQ(selected.count, (Rect{72, 6, 16, 18}));

    RowLabels crowded = expanded_row_labels(166, true, 500, 20);
    // The count keeps its full 20 and the name gives way. The 5 is the gap of 2 before the count
    // plus the margin of 3 at the right.
    EXPECT_EQ(crowded.name.width, 166 - 29 - 20 - 5);

    RowLabels narrow = expanded_row_labels(100, false, 10, 0);
    EXPECT_EQ(narrow.name_x, 24);
    EXPECT_EQ(narrow.name_font_size, 12);
    EXPECT_EQ(selected_row_tooltip("Work", 12), "Work · 12");
}

// Counts in the sidebar and its tooltip group their digits as the language does.
TEST(SpacesList, CountsGroupTheirDigits) {
    {
        // The inner block ends the English guard before the Ukrainian one is made, so the two do
        // not overlap.
        test::ScopedLanguage english(Language::English);
        EXPECT_EQ(grouped_count(7), "7");
        EXPECT_EQ(grouped_count(999), "999");
        EXPECT_EQ(grouped_count(20'010), "20,010");
        EXPECT_EQ(grouped_count(1'234'567), "1,234,567");
        EXPECT_EQ(selected_row_tooltip("History", 20'010), "History · 20,010");
    }
    test::ScopedLanguage ukrainian(Language::Ukrainian);
    // U+00A0 is the no-break space, which keeps a grouped number from being split across lines.
    EXPECT_EQ(grouped_count(20'010), "20\u00A0010");
    EXPECT_EQ(grouped_count(100'000), "100\u00A0000");
    EXPECT_EQ(selected_row_tooltip("Історія", 1'000), "Історія · 1\u00A0000");
}

// The source pop-up's order: "App 2" before "App 10", without regard to case.
TEST(SourceOrder, NamesSortNaturally) {
    std::vector<std::string> names{"App 10", "app 9", "App 2", "Apps", "App", "Zed", "editor", "Editor 2",
                                   "Ω",      "Мапи",  "мапи 3", "App 02"};
    std::ranges::stable_sort(names, natural_less);
    // Runs of digits compare by value, which puts 9 before 10. "App 02" and "App 2" have equal
    // values, and the leading zero settles their order. Latin names come before Greek, and Greek
    // before Cyrillic.
    EXPECT_EQ(names, (std::vector<std::string>{"App", "App 02", "App 2", "app 9", "App 10", "Apps", "editor",
                                               "Editor 2", "Zed", "Ω", "Мапи", "мапи 3"}));
    // Sorting needs a strict order: no name is less than itself, and of two different spellings
    // exactly one comes first, even where their numbers are equal.
    EXPECT_FALSE(natural_less("App 2", "App 2"));
    EXPECT_TRUE(natural_less("App 02", "App 2") != natural_less("App 2", "App 02"));
}

}  // namespace
}  // namespace quill::panel
