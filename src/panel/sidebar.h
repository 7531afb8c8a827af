#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "panel/geometry.h"
#include "store/spaces.h"

// The sidebar: its fixed controls and the spaces list with one row per space.
// Frames are bottom-up inside the sidebar, and inside the list's document for rows.
namespace quill::panel {

struct SidebarFrames {
    double inner_width = 0;  // the sidebar width less its 16-point gap to the content
    Rect view;
    Rect divider;
    Rect collapse_button;
    // Expanded only: the application's name and the section title.
    std::optional<Rect> title;
    int title_font_size = 18;
    std::optional<Rect> section_label;
    Rect spaces_list;
    Rect new_space_button;
    // Expanded: the button reads "New Space" in a smaller font when the sidebar is narrow.
    bool short_new_space_title = false;
};
SidebarFrames sidebar_frames(double sidebar_width, bool collapsed);

enum class SpaceIcon { History, Person, Briefcase, Star, Bookmark, Initial };
enum class SpaceTone { Personal, Work, Accent, Secondary };

struct SpaceRow {
    std::int64_t id = 0;  // 0 for "History"
    std::string name;
    bool selected = false;
    SpaceIcon icon = SpaceIcon::Bookmark;
    SpaceTone tone = SpaceTone::Secondary;
    // For SpaceIcon::Initial: the name's first character in upper case.
    std::string initial;
    Rect frame;
    Rect icon_frame;
};

struct SpacesList {
    double row_pitch = 34;
    double document_height = 0;
    bool shows_scroller = false;
    std::vector<SpaceRow> rows;
};

// `filter` is the space the panel shows (none: "History").
SpacesList spaces_list(std::span<const store::Space> spaces, std::optional<std::int64_t> filter, bool collapsed,
                       double list_width, double visible_height);

struct RowLabels {
    double name_x = 29;
    int name_font_size = 13;
    // Where the name goes; on the selected row it is shortened to make room for the count.
    Rect name;
    std::optional<Rect> count;
    int count_font_size = 12;
};
// Expanded rows. The natural widths are what the labels would need for their texts.
RowLabels expanded_row_labels(double list_width, bool selected, double name_natural_width, double count_natural_width);
// Collapsed rows show only the count of the selected row, centred under the icon.
Rect collapsed_count_frame(double list_width);
inline constexpr int kCollapsedCountFontSize = 10;

// A count as the interface language groups its digits: "20,010" in English, "20 010" (with
// a no-break space) in Ukrainian.
std::string grouped_count(std::size_t count);

// "{name} · {count}" for the selected row's tooltip and accessible name.
std::string selected_row_tooltip(const std::string& name, std::size_t count);

// The first character of a space name in upper case.
std::string initial_of(std::string_view name);

}  // namespace quill::panel
