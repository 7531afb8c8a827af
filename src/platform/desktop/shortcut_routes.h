#pragma once

#include <optional>
#include <string>

#include "core/error.h"
#include "platform/hot_keys.h"

// Which way to a global shortcut this session offers, decided once per process: the X server's
// grab on X11; in a Wayland session the GlobalShortcuts portal where one answers (KDE Plasma,
// GNOME 48+, Hyprland), else only the compositor's own configuration (sway, older GNOME), where
// the running instance is reached by a key bound to `quillstack`.
namespace quill::platform::desktop {

HotKeyDesktop hot_key_desktop();
// "bindsym Shift+Mod4+v exec quillstack": sway's configuration line for the combination.
std::optional<std::string> sway_binding_line(const HotKeyCombo& combo);
Error compositor_binds_keys();

}  // namespace quill::platform::desktop
