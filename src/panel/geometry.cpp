/*
 * Computes where the panel and its parts go, from sizes alone. panel_frame places the panel on the
 * screen, sidebar_width gives the left column, and header_layout takes that width to fit the
 * search field, chips, pop-ups and card strip into the rest. The header has a wide form with its
 * controls in one row and a narrow one that moves the source and period pop-ups to a second row.
 */
#include "panel/geometry.h"

#include <algorithm>

namespace quill::panel {
namespace {

constexpr double kRowHeight = 28;
constexpr double kSecondRowY = 258;
constexpr double kSettingsWidth = 31;
constexpr double kChipGap = 4;
constexpr double kChipHeight = 24;
constexpr double kChipY = 292;
// Room kept after the last chip for the type pop-up.
constexpr double kTypePopupRoom = 108;
constexpr double kTypePopupMaxWidth = 144;
constexpr double kPopupMaxWidth = 142;

// Counts a gap after the last chip too, which separates it from the type pop-up.
double chips_span() {
    double sum = 0;
    for (double width : kChipWidths) sum += width + kChipGap;
    return sum;  // 348
}

}  // namespace

// Its own inverse: y 10 and height 20 in a parent of 100 give 70, and 70 gives 10 again.
Rect flipped(const Rect& rect, double parent_height) {
    return {rect.x, parent_height - rect.y - rect.height, rect.width, rect.height};
}

Rect panel_frame(const std::optional<Rect>& screen, bool at_bottom) {
    if (!screen) return {kScreenMarginX, at_bottom ? 436.0 : kScreenMarginY, 1008, kPanelHeight};
    // On a narrow screen the minimum width wins, even if the panel then reaches past the margin.
    double width = std::max(screen->width - 2 * kScreenMarginX, kMinimumPanelWidth);
    double y = at_bottom ? screen->y + screen->height - kPanelHeight - kScreenMarginY : screen->y + kScreenMarginY;
    return {screen->x + kScreenMarginX, y, width, kPanelHeight};
}

double sidebar_width(double panel_width, bool collapsed) {
    if (collapsed) return 64;
    if (panel_width < 650) return 128;
    if (panel_width < 800) return 150;
    return 194;
}

HeaderLayout header_layout(double panel_width, double sidebar) {
    const double a = sidebar;
    const double b = panel_width - 12;
    const double d = b - a;
    const double s = chips_span();

    HeaderLayout out;
    // The sum is 236 + 140 + 492 + 24 + 31 = 923. At exactly that width the pop-ups below get 236
    // / 2 = 118, the least that popup_font_size sets at 13.
    out.wide = d >= 236 + 140 + (s + 144) + 24 + kSettingsWidth;
    double m = out.wide ? std::min((d - (s + 144) - 140 - kSettingsWidth - 24) / 2, kPopupMaxWidth)
                        : std::clamp((d - 34 - 16) / 2, 76.0, kPopupMaxWidth);
    double popup_y = out.wide ? kHeaderRowY : kSecondRowY;
    double l = (out.wide ? b - kSettingsWidth - 8 : b) - m;
    double h = l - 8 - m;
    out.period_popup = {l, popup_y, m, kRowHeight};
    out.source_popup = {h, popup_y, m, kRowHeight};

    double g = (out.wide ? h : b - kSettingsWidth) - 8;
    double t = g - a - 8;
    // The field gives way to the chips within 132 to 192, but leaves 96 for what follows. With
    // panel 1200 and sidebar 194, t is 647 and r is 647 - 348 - 144 = 155, so all chips fit and
    // the type pop-up gets its full 144.
    double r = std::min(std::clamp(t - s - 144, 132.0, 192.0), t - 96);
    out.search = {a, kHeaderRowY, std::max(r, 1.0), kRowHeight};
    out.short_placeholder = out.search.width < 150;

    const double chips_start = a + r + 8;
    double x = chips_start;
    for (std::size_t k = 0; k < kChipCount; ++k) {
        double step = kChipWidths[k] + kChipGap;
        // Stops at the first chip that would cut into the pop-up's room, so the shown chips are an
        // unbroken run from the first.
        if (step + kTypePopupRoom > g - x) break;
        out.chips[k] = Rect{x, kChipY, kChipWidths[k], kChipHeight};
        ++out.shown_chips;
        x += step;
    }
    // "All" alone would be a filter with nothing to choose between.
    if (out.shown_chips == 1) {
        out.chips[0].reset();
        out.shown_chips = 0;
        x = chips_start;
    }
    out.type_popup = {x, kHeaderRowY, std::max(std::min(g - x, kTypePopupMaxWidth), 1.0), kRowHeight};

    out.settings_button = {b - kSettingsWidth, 289, kSettingsWidth, 30};
    out.card_strip = {a, 34, std::max(d, 1.0), std::max(popup_y - 39, 1.0)};
    out.clip_actions_button = {panel_width - 120, 8, 106, 25};
    return out;
}

int popup_font_size(double popup_width) { return popup_width < 118 ? 12 : 13; }

// Ends 132 before the right edge, 12 short of the clip actions button, which starts at 120.
double status_line_width(double panel_width, double sidebar) { return std::max(panel_width - sidebar - 132, 1.0); }

Rect status_line_frame(double panel_width, double sidebar, double fitting_height) {
    double height = std::min(fitting_height, kStatusLineMaxHeight);
    return {sidebar, 20 - height / 2, status_line_width(panel_width, sidebar), height};
}

}  // namespace quill::panel
