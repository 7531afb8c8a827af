/*
 * Decides which way global shortcuts can be bound and, where only the compositor's configuration
 * can do it, supplies the function that writes the line for it. hot_key_desktop() settles the
 * route once, then on the compositor route attaches the formatter chosen through
 * running_compositor() and binding_line_of(). The formatters share one shape: look up the key's
 * name, give nothing without one, then spell the modifiers as that compositor does.
 */
#include "platform/desktop/shortcut_routes.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_hot_keys.h"
#include "platform/wayland/wayland_display.h"

namespace quill::platform::desktop {
namespace {

constexpr TextPair kCompositorBindsKeys{"This desktop binds global keys only in its own settings.",
                                        "Це робоче середовище призначає глобальні клавіші лише у власних налаштуваннях."};

}  // namespace

Error compositor_binds_keys() { return Error(Text(kCompositorBindsKeys)); }

namespace {

bool same_letters(std::string_view a, std::string_view b) {
    // std::tolower is undefined for negative values other than EOF, which a plain char may hold
    // for a non-ASCII byte; hence the cast.
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    // The sizes must be compared first: std::equal reads as many characters from `b` as `a` has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("sway:wlroots"), its names compared without case.
bool names(std::string_view list, std::string_view wanted) {
    while (!list.empty()) {
        auto end = list.find(':');
        if (same_letters(list.substr(0, end), wanted)) return true;
        // The last name has no colon after it. Going on would add 1 to npos, which wraps to 0,
        // remove nothing and loop forever.
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

bool desktop_named(const Environment& environment, std::string_view name) {
    return names(environment("XDG_CURRENT_DESKTOP").value_or(""), name);
}

Compositor running_compositor(const Environment& environment) {
    // A variable that is set but empty counts as not given.
    auto given = [&](const char* name) {
        auto value = environment(name);
        return value && !value->empty();
    };
    std::string desktops = environment("XDG_CURRENT_DESKTOP").value_or("");
    if (names(desktops, "sway")) return Compositor::Sway;
    if (names(desktops, "Hyprland")) return Compositor::Hyprland;
    if (names(desktops, "river")) return Compositor::River;
    // Reached only when the desktop list names none of the three. With both socket variables set,
    // Hyprland wins.
    if (given("HYPRLAND_INSTANCE_SIGNATURE")) return Compositor::Hyprland;
    if (given("SWAYSOCK")) return Compositor::Sway;
    return Compositor::Other;
}

std::optional<std::string> sway_binding_line(const HotKeyCombo& combo) {
    auto name = portal::keysym_name(combo.keysym);
    if (!name) return std::nullopt;
    std::string line = "bindsym ";
    if (combo.control) line += "Ctrl+";
    // In sway's syntax Mod1 is Alt and Mod4 is the Super key.
    if (combo.alt) line += "Mod1+";
    if (combo.shift) line += "Shift+";
    if (combo.super) line += "Mod4+";
    return line + *name + " exec quillstack";
}

std::optional<std::string> hyprland_binding_line(const HotKeyCombo& combo) {
    auto name = portal::keysym_name(combo.keysym);
    if (!name) return std::nullopt;
    std::string modifiers;
    auto add = [&](const char* modifier) {
        if (!modifiers.empty()) modifiers += ' ';
        modifiers += modifier;
    };
    if (combo.super) add("SUPER");
    if (combo.control) add("CTRL");
    if (combo.alt) add("ALT");
    if (combo.shift) add("SHIFT");
    // Hyprland's own examples write letter keys in capitals; it reads them either way.
    if (name->size() == 1) (*name)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*name)[0])));
    // The comma after the modifiers stays even when there are none, since the fields are told
    // apart by position: "bind = , F9, exec, quillstack".
    return "bind = " + modifiers + ", " + *name + ", exec, quillstack";
}

std::optional<std::string> river_binding_line(const HotKeyCombo& combo) {
    auto name = portal::keysym_name(combo.keysym);
    if (!name) return std::nullopt;
    std::string modifiers;
    auto add = [&](const char* modifier) {
        if (!modifiers.empty()) modifiers += '+';
        modifiers += modifier;
    };
    if (combo.super) add("Super");
    if (combo.control) add("Control");
    if (combo.alt) add("Alt");
    if (combo.shift) add("Shift");
    // riverctl takes the modifiers as an argument of their own; left empty, the key's name would
    // slip into their place.
    if (modifiers.empty()) modifiers = "None";
    // Only one-character names are raised: "v" becomes "V", while a longer name keeps its case.
    if (name->size() == 1) (*name)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*name)[0])));
    return "riverctl map normal " + modifiers + " " + *name + " spawn quillstack";
}

std::function<std::optional<std::string>(const HotKeyCombo&)> binding_line_of(Compositor compositor) {
    switch (compositor) {
        case Compositor::Sway: return sway_binding_line;
        case Compositor::Hyprland: return hyprland_binding_line;
        case Compositor::River: return river_binding_line;
        // Ends in an empty std::function, which throws when called, so callers must test it first.
        case Compositor::Other: break;
    }
    return {};
}

HotKeyDesktop hot_key_desktop() {
    // A static local, so the portal is asked once and later calls reuse the answer, even if a
    // portal appears afterwards.
    static const HotKeyDesktop::Route route = [] {
        if (wayland::wayland_session() == nullptr) return HotKeyDesktop::Route::Grab;
        // Both must hold: the bus opens and the interface reports a version. Failing either leaves
        // the compositor's own configuration.
        if (auto bus = portal::PortalBus::open(); bus && (*bus)->version(portal::kGlobalShortcutsInterface))
            return HotKeyDesktop::Route::Portal;
        return HotKeyDesktop::Route::Compositor;
    }();
    HotKeyDesktop desktop;
    desktop.route = route;
    if (route == HotKeyDesktop::Route::Compositor)
        desktop.binding_line = binding_line_of(running_compositor(process_environment()));
    return desktop;
}

}  // namespace quill::platform::desktop
