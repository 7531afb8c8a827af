#pragma once

#include <array>
#include <cstddef>
#include <optional>

// Where the panel's fixed controls go. Frames here are in panel points with the origin
// at the bottom left of their parent and y running up, as the layout rules are written;
// the widgets turn them into Qt's top-down pixels with flipped() and nowhere else.
namespace quill::panel {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double top() const { return y + height; }
    bool operator==(const Rect&) const = default;
};

// The same rectangle measured from the top of a parent `parent_height` tall.
Rect flipped(const Rect& rect, double parent_height);

inline constexpr double kPanelHeight = 326;
inline constexpr double kMinimumPanelWidth = 400;
inline constexpr double kScreenMarginX = 8;
inline constexpr double kScreenMarginY = 6;
inline constexpr double kPanelCornerRadius = 12;
inline constexpr double kHeaderRowY = 290;

// The panel on a screen whose available area is `screen` (top-down, as Qt reports it);
// without a screen, the fixed frame of an assumed 768-point-high display. The result is
// top-down too: the window's own frame on the desktop.
Rect panel_frame(const std::optional<Rect>& screen, bool at_bottom);

// The sidebar's width, which is also where the content starts.
double sidebar_width(double panel_width, bool collapsed);

inline constexpr std::size_t kChipCount = 5;
inline constexpr std::array<double, kChipCount> kChipWidths{38, 54, 82, 94, 60};

struct HeaderLayout {
    // The search field, chips and pop-ups share one row.
    bool wide = false;
    Rect search;
    // Narrow enough that the placeholder says just "Search".
    bool short_placeholder = false;
    // Hidden chips have none.
    std::array<std::optional<Rect>, kChipCount> chips;
    std::size_t shown_chips = 0;
    Rect type_popup;
    Rect source_popup;
    Rect period_popup;
    Rect settings_button;
    Rect card_strip;
    Rect clip_actions_button;
};

// The header row and the strip under it for a content running from `sidebar` to the
// panel width − 12.
HeaderLayout header_layout(double panel_width, double sidebar);

// Pop-ups narrower than 118 use the smaller font.
int popup_font_size(double popup_width);

// The status line's width, and its frame once the label says how high its text wraps.
double status_line_width(double panel_width, double sidebar);
inline constexpr double kStatusLineMaxHeight = 37;
Rect status_line_frame(double panel_width, double sidebar, double fitting_height);

}  // namespace quill::panel
