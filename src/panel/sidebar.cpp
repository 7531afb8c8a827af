/*
 * Works out the sidebar's geometry and the content of its rows, with no drawing and no Qt.
 * sidebar_frames() places the parts, and spaces_list() is given the list's size from them and
 * builds the rows. expanded_row_labels() comes last, as it needs text widths that only the
 * painting side can measure. Coordinates have y growing upward, and widths that shrink with the
 * sidebar are kept at 1 or more.
 */
#include "panel/sidebar.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "core/unicode.h"
#include "panel/panel_texts.h"

namespace quill::panel {
namespace {

constexpr double kIconSize = 17;

}  // namespace

SidebarFrames sidebar_frames(double sidebar_width, bool collapsed) {
    const double f = sidebar_width - 16;
    const double s = kHeaderRowY;
    SidebarFrames out;
    out.inner_width = f;
    out.view = {0, 0, std::max(f, 1.0), kPanelHeight};
    out.divider = {f - 1, 0, 1, kPanelHeight};
    out.collapse_button = {8, s - 2, 32, 32};
    if (collapsed) {
        out.spaces_list = {3, 52, std::max(f - 6, 1.0), 212};
        out.new_space_button = {8, 12, 32, 30};
        return out;
    }
    out.title = Rect{41, s + 2, std::max(f - 43, 1.0), 24};
    // A sidebar 160 wide has an inner width of 144 and gets 14.
    out.title_font_size = f < 130 ? 12 : f < 150 ? 14 : 18;
    out.section_label = Rect{12, 244, std::max(f - 16, 1.0), 16};
    out.spaces_list = {6, 52, std::max(f - 12, 1.0), 182};
    out.new_space_button = {6, 12, std::max(f - 12, 1.0), 30};
    out.short_new_space_title = f < 130;
    return out;
}

std::string initial_of(std::string_view name) {
    if (name.empty()) return {};
    std::size_t pos = 0;
    char32_t first = unicode::next_char(name, pos);
    std::string out;
    // u_toupper() maps one code point to one, so a letter whose capital is two letters stays as it
    // is.
    unicode::append_utf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(first))));
    return out;
}

SpacesList spaces_list(std::span<const store::Space> spaces, std::optional<std::int64_t> filter, bool collapsed,
                       double list_width, double visible_height) {
    SpacesList out;
    out.row_pitch = collapsed ? 41 : 34;
    const double natural = static_cast<double>(spaces.size() + 1) * out.row_pitch;
    // Stretched to the visible height so that a short list hangs from the top, y being measured
    // from the bottom.
    out.document_height = std::max(natural, visible_height);
    out.shows_scroller = natural > visible_height;
    const double row_height = std::max(out.row_pitch - 3, 1.0);

    auto add_row = [&](SpaceRow row) {
        // Position follows from the rows already added, so History must be added first. With a
        // height of 182 and pitch 34 the first row lies at 148, the second at 114.
        double r = static_cast<double>(out.rows.size() + 1);
        row.frame = {0, out.document_height - r * out.row_pitch, list_width, row_height};
        double icon_x = collapsed ? (list_width - kIconSize) / 2 : 7;
        // A selected collapsed row puts its icon at 17, above the count, which takes 1 to 16.
        double icon_y = collapsed && row.selected ? 17 : (row_height - kIconSize) / 2;
        row.icon_frame = {icon_x, icon_y, kIconSize, kIconSize};
        out.rows.push_back(std::move(row));
    };

    SpaceRow history;
    history.name = std::string(texts::kHistoryRow.get());
    history.selected = !filter;
    history.icon = SpaceIcon::History;
    history.tone = history.selected ? SpaceTone::Accent : SpaceTone::Secondary;
    add_row(std::move(history));

    for (const store::Space& space : spaces) {
        SpaceRow row;
        row.id = space.id;
        row.name = store::space_display_name(space);
        // An empty filter equals no id, so History alone is selected then; an unknown id selects
        // no row.
        row.selected = filter == space.id;
        // Accents 1 and 2 come first and keep their tone even when selected.
        if (space.accent == 1) {
            row.icon = SpaceIcon::Person;
            row.tone = SpaceTone::Personal;
        } else if (space.accent == 2) {
            row.icon = SpaceIcon::Briefcase;
            row.tone = SpaceTone::Work;
        } else {
            row.tone = row.selected ? SpaceTone::Accent : SpaceTone::Secondary;
            bool favorites = space.id == 1 && space.name == store::kFavoritesName;
            if (favorites) {
                row.icon = SpaceIcon::Star;
            } else if (collapsed) {
                row.icon = SpaceIcon::Initial;
                row.initial = initial_of(row.name);
            } else {
                row.icon = SpaceIcon::Bookmark;
            }
        }
        add_row(std::move(row));
    }
    return out;
}

RowLabels expanded_row_labels(double list_width, bool selected, double name_natural_width, double count_natural_width) {
    RowLabels out;
    bool narrow = list_width < 112;
    out.name_x = narrow ? 24 : 29;
    out.name_font_size = narrow ? 12 : 13;
    out.name = {out.name_x, 6, std::max(list_width - out.name_x - 3, 1.0), 19};
    if (!selected) return out;
    double count_width = std::ceil(count_natural_width);
    // With list width 170, name 200 and count 21, the name gets 170 - 29 - 21 - 5 = 115 and the
    // count starts at 146, ending 3 short of the edge.
    double name_width =
        std::max(std::min(std::ceil(name_natural_width), list_width - out.name_x - count_width - 5), 1.0);
    out.name.width = name_width;
    out.count = Rect{out.name_x + name_width + 2, 6, count_width, 18};
    return out;
}

Rect collapsed_count_frame(double list_width) { return {0, 1, list_width, 15}; }

std::string grouped_count(std::size_t count) {
    std::string digits = std::to_string(count);
    std::string_view separator = language() == Language::Ukrainian ? "\u00A0" : ",";
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before a digit when a multiple of three are left: 1234567 gets one at i
        // 1 and 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

std::string selected_row_tooltip(const std::string& name, std::size_t count) {
    return name + " · " + grouped_count(count);
}

}  // namespace quill::panel
