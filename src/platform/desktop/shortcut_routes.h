#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/environment.h"
#include "core/error.h"
#include "platform/hot_keys.h"

// Which way to a global shortcut this session offers, decided once per process: the X server's
// grab on X11; in a Wayland session the GlobalShortcuts portal where one answers (KDE Plasma,
// GNOME 48+, Hyprland), else only the compositor's own configuration (sway, older GNOME), where
// the running instance is reached by a key bound to `quillstack`.
namespace quill::platform::desktop {

HotKeyDesktop hot_key_desktop();
Error compositor_binds_keys();

// The compositors whose configuration syntax is known well enough to write the line for.
enum class Compositor { Sway, Hyprland, River, Other };
// From XDG_CURRENT_DESKTOP, else the compositor's own socket variables (SWAYSOCK,
// HYPRLAND_INSTANCE_SIGNATURE).
Compositor running_compositor(const Environment& environment);

// Whether XDG_CURRENT_DESKTOP lists `name` ("GNOME" in "ubuntu:GNOME"), without regard to case.
bool desktop_named(const Environment& environment, std::string_view name);

// The configuration line that binds the combination to `quillstack`; nothing for a keysym
// without a name.
// "bindsym Shift+Mod4+v exec quillstack"
std::optional<std::string> sway_binding_line(const HotKeyCombo& combo);
// "bind = SUPER SHIFT, V, exec, quillstack"
std::optional<std::string> hyprland_binding_line(const HotKeyCombo& combo);
// "riverctl map normal Super+Shift V spawn quillstack", for river's init script
std::optional<std::string> river_binding_line(const HotKeyCombo& combo);
// The line of `compositor`; none where its syntax is not known (the General tab then says how
// in general words).
std::function<std::optional<std::string>(const HotKeyCombo&)> binding_line_of(Compositor compositor);

}  // namespace quill::platform::desktop
