#pragma once

#include <cstdint>
#include <optional>

#include "core/environment.h"

namespace quill::platform::desktop {

// The ink of a tray that names none, where the desktop's bar is dark whatever its appearance:
// GNOME Shell's top bar, and the bars of wlroots compositors (swaybar, waybar as shipped).
// Nothing elsewhere: the icon follows the desktop's appearance (a Plasma panel follows it).
std::optional<std::uint32_t> dark_bar_ink(const Environment& environment);

}  // namespace quill::platform::desktop
