/*
 * Computes the geometry of the card strip with pure arithmetic: which cards to build, where each
 * one sits and where its parts go. Cards are laid out along the strip by kCardPitch, while the
 * parts use bottom-up coordinates inside their card or content box. Sizes that shrink with the
 * panel are kept at 1 or more, so a very low panel never yields a negative size.
 */
#include "panel/card_frames.h"

#include <algorithm>
#include <cmath>

namespace quill::panel {
namespace {

constexpr double kFooterHeight = 32;
constexpr double kQuickPickX = 193;
constexpr double kQuickPickWidth = 25;

}  // namespace

// With 20 cards, a view from 500 to 1500 gives first 2 - 1 = 1 and end 7 + 1 = 8, so cards 1 to 7
// are built. Both ends are limited to the card count before the cast to an unsigned type.
DrawnRange drawn_range(double visible_x, double visible_width, std::size_t cards) {
    double first = std::max(std::floor(visible_x / kCardPitch) - 1, 0.0);
    double end = std::ceil((visible_x + visible_width) / kCardPitch) + 1;
    auto count = static_cast<double>(cards);
    return {static_cast<std::size_t>(std::min(first, count)), static_cast<std::size_t>(std::clamp(end, 0.0, count))};
}

// The 10 is the gap after the last card, pitch 238 less width 228. An empty strip comes out at the
// visible width.
double strip_document_width(std::size_t cards, double visible_width) {
    return std::max(static_cast<double>(cards) * kCardPitch - 10, visible_width);
}

double card_height(double document_height) { return document_height - 6; }

Rect card_frame(std::size_t index, double document_height) {
    return {static_cast<double>(index) * kCardPitch, kCardY, kCardWidth, std::max(card_height(document_height), 1.0)};
}

Rect selection_reveal_rect(std::size_t index, double content_height) {
    return {static_cast<double>(index) * kCardPitch, 0, 230, std::max(content_height - 2, 1.0)};
}

// Both comparisons are strict, so a card that merely touches the edge of the view does not count
// as visible.
bool card_visible(std::size_t index, double visible_x, double visible_width) {
    double start = static_cast<double>(index) * kCardPitch;
    return start < visible_x + visible_width && start + 230 > visible_x;
}

CardFrames card_frames(double h) {
    // The 56 is the 32-point footer plus 24 points above the box for the header row.
    double box = h - 56;
    CardFrames out;
    out.kind_icon = {11, h - 20, 15, 15};
    out.header = {31, h - 23, 163, 18};
    out.pin = {203, h - 19, 13, 14};
    out.content_box = {8, 32, 212, std::max(box, 1.0)};
    out.color_label = {3, (box - 31) / 2, 206, 31};
    out.web_host = {9, box - 38, 192, 28};
    out.web_text = {9, 9, 192, std::max(box - 49, 1.0)};
    out.image_placeholder = {90, (box - 32) / 2, 32, 32};
    out.text = {8, 3, 196, std::max(box - 11, 1.0)};
    out.text_max_lines = std::max(static_cast<int>(std::floor((box - 11) / 16)), 1);
    out.footer_icon = {11, 8, 16, 16};
    out.footer_centre_y = kFooterHeight / 2;
    return out;
}

double footer_label_x(bool has_icon) { return has_icon ? 31 : 11; }

double footer_label_width(std::size_t index, bool has_icon, double quick_pick_width) {
    double limit = 217;
    // A 25-point number leaves the limit at 191; one of 40 points lowers it to 193 + 25 - 40 - 2 =
    // 176.
    if (index < kQuickPickCards) limit = std::min(191.0, kQuickPickX + kQuickPickWidth - quick_pick_width - 2);
    return std::max(limit - footer_label_x(has_icon), 1.0);
}

Rect quick_pick_frame(double fitting_height, double natural_width) {
    double width = std::max(kQuickPickWidth, std::ceil(natural_width));
    return {kQuickPickX + kQuickPickWidth - width, (kFooterHeight - fitting_height) / 2, width, fitting_height};
}

EmptyStateFrames empty_state_frames(double visible_width, double content_height) {
    double h = content_height - 6;
    double m = h / 2;
    EmptyStateFrames out;
    out.box = {0, 3, std::max(visible_width - 4, 1.0), std::max(h, 1.0)};
    double text_width = std::max(out.box.width - 48, 1.0);
    out.icon = {20, 10 + m, 30, 30};
    out.title = {20, m - 25, text_width, 25};
    out.subtitle = {20, m - 52, text_width, 22};
    return out;
}

}  // namespace quill::panel
