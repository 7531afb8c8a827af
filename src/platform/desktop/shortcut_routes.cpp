#include "platform/desktop/shortcut_routes.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>

#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_hot_keys.h"
#include "platform/wayland/wayland_display.h"

namespace quill::platform::desktop {
namespace {

constexpr TextPair kCompositorBindsKeys{"This desktop binds global keys only in its own settings.",
                                        "Це робоче середовище призначає глобальні клавіші лише у власних налаштуваннях."};

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

Error compositor_binds_keys() { return Error(Text(kCompositorBindsKeys)); }

std::optional<std::string> sway_binding_line(const HotKeyCombo& combo) {
    std::array<char, 64> name{};
    if (combo.keysym == 0 || xkb_keysym_get_name(combo.keysym, name.data(), name.size()) <= 0) return std::nullopt;
    std::string line = "bindsym ";
    if (combo.control) line += "Ctrl+";
    if (combo.alt) line += "Mod1+";
    if (combo.shift) line += "Shift+";
    if (combo.super) line += "Mod4+";
    return line + name.data() + " exec quillstack";
}

HotKeyDesktop hot_key_desktop() {
    static const HotKeyDesktop::Route route = [] {
        if (wayland::wayland_session() == nullptr) return HotKeyDesktop::Route::Grab;
        if (auto bus = portal::PortalBus::open(); bus && (*bus)->version(portal::kGlobalShortcutsInterface))
            return HotKeyDesktop::Route::Portal;
        return HotKeyDesktop::Route::Compositor;
    }();
    HotKeyDesktop desktop;
    desktop.route = route;
    if (route == HotKeyDesktop::Route::Compositor && set("SWAYSOCK")) desktop.binding_line = sway_binding_line;
    return desktop;
}

}  // namespace quill::platform::desktop
