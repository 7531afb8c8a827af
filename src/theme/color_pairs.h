#pragma once

#include <cstdint>

namespace quill::theme {

// Two opaque sRGB colours, 0xRRGGBB: one for the light appearance, one for the dark.
struct ColorPair {
    std::uint32_t light = 0;
    std::uint32_t dark = 0;

    constexpr std::uint32_t get(bool dark_appearance) const { return dark_appearance ? dark : light; }
    bool operator==(const ColorPair&) const = default;
};

// The named colours every window draws with; no widget writes a colour of its own.
namespace role {
inline constexpr ColorPair kPanelFill{0xF2F1F3, 0x1C1C1F};
inline constexpr ColorPair kBorder{0xCAC6CC, 0x424148};  // borders and dividers
inline constexpr ColorPair kPrimaryText{0x232127, 0xEDECF0};
inline constexpr ColorPair kSecondaryText{0x605D66, 0xA9A8B1};
inline constexpr ColorPair kAccent{0xA03523, 0xFFA18C};  // tint, selection text, selected border
inline constexpr ColorPair kControlFill{0xFFFFFF, 0x252529};
inline constexpr ColorPair kSelectedFill{0xFFE4DB, 0x442D29};
inline constexpr ColorPair kProminentButton{0xAD3B28, 0xF6563B};  // the guide's main button
// The history panel's cards: the box that holds a card's content, the text of a link card,
// and the colours of the kinds (a colour card takes the accent, a text card secondary text).
inline constexpr ColorPair kContentBox{0xF7F6F7, 0x17171A};
inline constexpr ColorPair kLinkText{0x235C55, 0xB4D9D4};
inline constexpr ColorPair kKindLink{0x216961, 0x8DCAC3};  // also the personal space
inline constexpr ColorPair kKindFile{0x79521E, 0xE2BD82};
inline constexpr ColorPair kKindRich{0x7C4B34, 0xDCB9A3};
inline constexpr ColorPair kKindImage{0x65448E, 0xB7A6DE};  // images and video; also the work space
inline constexpr ColorPair kMatchFill{0xFFDF80, 0x6A4B12};  // behind the words a search matched
inline constexpr ColorPair kPositive{0x248A3D, 0x30D158};   // a permission that is there
inline constexpr ColorPair kCaution{0xC45500, 0xFF9F0A};    // a permission that needs attention
}  // namespace role

// A rounded layer: fill, optional border, corner radius (points).
struct SurfaceStyle {
    bool border = false;
    ColorPair border_color = role::kBorder;
    double border_width = 0;
    ColorPair fill = role::kPanelFill;
    double corner_radius = 0;

    bool operator==(const SurfaceStyle&) const = default;
};

}  // namespace quill::theme
