/*
 * Picks white tray ink for desktops taken to have a dark bar, from the desktop's name or the
 * running compositor.
 */
#include "platform/desktop/tray_ink.h"

#include "platform/desktop/shortcut_routes.h"

namespace quill::platform::desktop {

std::optional<std::uint32_t> dark_bar_ink(const Environment& environment) {
    constexpr std::uint32_t kWhite = 0xffffff;
    // Tested first, so an inherited SWAYSOCK cannot turn a Plasma session white.
    if (desktop_named(environment, "KDE")) return std::nullopt;
    if (desktop_named(environment, "GNOME") || desktop_named(environment, "wlroots")) return kWhite;
    if (running_compositor(environment) != Compositor::Other) return kWhite;
    return std::nullopt;
}

}  // namespace quill::platform::desktop
