#pragma once

#include <cstdint>
#include <optional>

namespace quill::platform::x11 {

// The colour the desktop's system tray asks its icons to draw in (the normal colour of
// _NET_SYSTEM_TRAY_COLORS on the tray manager's window), as 0xRRGGBB. Nothing without a tray
// or when the tray names no colours, as most XEmbed trays do not.
std::optional<std::uint32_t> tray_foreground();

}  // namespace quill::platform::x11
