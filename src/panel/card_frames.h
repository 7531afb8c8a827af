#pragma once

#include <cstddef>

#include "panel/geometry.h"

// The horizontal strip of cards: its size, which cards are built, and where each
// element of a card goes (bottom-up points inside the card).
namespace quill::panel {

inline constexpr double kCardWidth = 228;
inline constexpr double kCardPitch = 238;
inline constexpr double kCardY = 3;
// Cards 0 to 8 carry a quick-pick number.
inline constexpr std::size_t kQuickPickCards = 9;

// The cards that exist: those in view and one on each side.
struct DrawnRange {
    std::size_t first = 0;
    std::size_t end = 0;  // exclusive

    bool contains(std::size_t index) const { return index >= first && index < end; }
    bool operator==(const DrawnRange&) const = default;
};

// `visible_x` and `visible_width` are the strip's visible span in document points.
DrawnRange drawn_range(double visible_x, double visible_width, std::size_t cards);

double strip_document_width(std::size_t cards, double visible_width);
double card_height(double document_height);
Rect card_frame(std::size_t index, double document_height);
// What selecting a card scrolls into view, in document coordinates.
Rect selection_reveal_rect(std::size_t index, double content_height);
// Whether the card's span overlaps the visible part of the strip.
bool card_visible(std::size_t index, double visible_x, double visible_width);

struct CardFrames {
    Rect kind_icon;
    Rect header;
    Rect pin;
    Rect content_box;
    // Inside the content box:
    Rect color_label;
    Rect web_host;
    Rect web_text;
    Rect image_placeholder;
    Rect text;
    int text_max_lines = 1;
    // The footer: the 32 points under the box.
    Rect footer_icon;
    double footer_centre_y = 16;
};
CardFrames card_frames(double card_height);

inline constexpr int kWebTextMaxLines = 4;

// The quick-pick number keeps its right edge; a label wider than the 25 points kept for
// it ("Ctrl+1" is) grows to the left, and the footer text gives way.
Rect quick_pick_frame(double fitting_height, double natural_width);
// The footer label of card `index`: its left edge depends on whether an icon is shown,
// and it stops short of the quick-pick number on the first nine cards.
double footer_label_x(bool has_icon);
double footer_label_width(std::size_t index, bool has_icon, double quick_pick_width);

// The empty state's box in strip coordinates and its elements inside the box.
struct EmptyStateFrames {
    Rect box;
    Rect icon;
    Rect title;
    Rect subtitle;
};
EmptyStateFrames empty_state_frames(double visible_width, double content_height);

}  // namespace quill::panel
