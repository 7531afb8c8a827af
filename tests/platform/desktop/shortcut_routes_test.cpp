/*
 * Checks how the desktop session is recognised and what follows from it: which compositor runs,
 * how a shortcut is written in that compositor's configuration, and whether the tray icon needs a
 * fixed colour. The binding tests run one table of key combinations through each writer directly
 * and again through binding_line_of, which picks the writer for a compositor. The session tests
 * hand in a lookup function over a map in place of the process environment, so the results do not
 * depend on the desktop the tests run on.
 */
#include "platform/desktop/shortcut_routes.h"
#include "platform/desktop/tray_ink.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quill::platform::desktop {
namespace {

// One combination and the line expected for each compositor. The spellings differ in more than
// names: sway puts Ctrl first and Mod4 last, while the other two start with Super; sway keeps
// letters small where the others write capitals. With no modifiers sway writes the bare key,
// Hyprland leaves the field before the comma empty and river says None.
struct LineCase {
    HotKeyCombo combo;
    std::string sway;
    std::string hyprland;
    std::string river;
};

// Modifiers are control, alt, shift, super; keysyms as X11 names them.
const std::vector<LineCase> kLines{
    {{false, false, true, true, 0x76},
     "bindsym Shift+Mod4+v exec quillstack",
     "bind = SUPER SHIFT, V, exec, quillstack",
     "riverctl map normal Super+Shift V spawn quillstack"},
    {{true, true, false, false, 0x68},
     "bindsym Ctrl+Mod1+h exec quillstack",
     "bind = CTRL ALT, H, exec, quillstack",
     "riverctl map normal Control+Alt H spawn quillstack"},
    {{true, true, true, true, 0x31},
     "bindsym Ctrl+Mod1+Shift+Mod4+1 exec quillstack",
     "bind = SUPER CTRL ALT SHIFT, 1, exec, quillstack",
     "riverctl map normal Super+Control+Alt+Shift 1 spawn quillstack"},
    {{true, false, false, false, 0x20},
     "bindsym Ctrl+space exec quillstack",
     "bind = CTRL, space, exec, quillstack",
     "riverctl map normal Control space spawn quillstack"},
    {{false, false, false, true, 0xff0d},
     "bindsym Mod4+Return exec quillstack",
     "bind = SUPER, Return, exec, quillstack",
     "riverctl map normal Super Return spawn quillstack"},
    {{false, true, false, false, 0xffbe},
     "bindsym Mod1+F1 exec quillstack",
     "bind = ALT, F1, exec, quillstack",
     "riverctl map normal Alt F1 spawn quillstack"},
    {{false, false, false, false, 0xffc9},
     "bindsym F12 exec quillstack",
     "bind = , F12, exec, quillstack",
     "riverctl map normal None F12 spawn quillstack"},
    {{false, false, true, false, 0x60},
     "bindsym Shift+grave exec quillstack",
     "bind = SHIFT, grave, exec, quillstack",
     "riverctl map normal Shift grave spawn quillstack"},
};

TEST(CompositorBindingLine, EachCompositorSpellsTheBindingItsWay) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.sway);
        // value_or turns a missing line into an empty string, so it fails as a mismatch and the
        // remaining checks still run, where reading an empty optional would be undefined.
        EXPECT_EQ(sway_binding_line(c.combo).value_or(""), c.sway);
        EXPECT_EQ(hyprland_binding_line(c.combo).value_or(""), c.hyprland);
        EXPECT_EQ(river_binding_line(c.combo).value_or(""), c.river);
        // The lookup has to lead to the same writer as the direct call, so a mix-up between
        // compositors shows here even when all three writers are right.
        EXPECT_EQ(binding_line_of(Compositor::Sway)(c.combo).value_or(""), c.sway);
        EXPECT_EQ(binding_line_of(Compositor::Hyprland)(c.combo).value_or(""), c.hyprland);
        EXPECT_EQ(binding_line_of(Compositor::River)(c.combo).value_or(""), c.river);
    }
}

TEST(CompositorBindingLine, AKeyWithoutANameGivesNoLineAndAnUnknownCompositorNone) {
    // Keysym 0 is X11's NoSymbol. A held modifier does not rescue it: a line without a key could
    // not be bound.
    const HotKeyCombo unnamed{true, false, false, false, 0};
    EXPECT_FALSE(sway_binding_line(unnamed));
    EXPECT_FALSE(hyprland_binding_line(unnamed));
    EXPECT_FALSE(river_binding_line(unnamed));
    // X11 keysyms fit in 29 bits, so this value lies outside their range and has no name.
    const HotKeyCombo not_a_keysym{true, false, false, false, 0x7fffffff};
    EXPECT_FALSE(sway_binding_line(not_a_keysym));
    // For an unknown compositor it is the writer itself that is absent, so callers must test the
    // result before calling it.
    EXPECT_FALSE(binding_line_of(Compositor::Other));
}

TEST(RunningCompositor, IsReadFromTheDesktopNameElseTheCompositorsOwnVariables) {
    using Variables = std::map<std::string, std::string>;
    struct Case {
        Variables variables;
        Compositor compositor;
    };
    // The desktop variable is a colon-separated list matched by whole entries and without regard
    // to case: "sway:wlroots" is sway, "swayfx-not" is not. A socket variable that is set but
    // empty counts as not set.
    const std::vector<Case> cases{
        {{{"XDG_CURRENT_DESKTOP", "sway"}}, Compositor::Sway},
        {{{"XDG_CURRENT_DESKTOP", "sway:wlroots"}}, Compositor::Sway},
        {{{"XDG_CURRENT_DESKTOP", "Hyprland"}}, Compositor::Hyprland},
        {{{"XDG_CURRENT_DESKTOP", "hyprland"}}, Compositor::Hyprland},
        {{{"XDG_CURRENT_DESKTOP", "river"}}, Compositor::River},
        {{{"HYPRLAND_INSTANCE_SIGNATURE", "abc_1700000000_123"}}, Compositor::Hyprland},
        {{{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, Compositor::Sway},
        // The desktop's own name comes before a socket variable a parent session left behind.
        {{{"XDG_CURRENT_DESKTOP", "Hyprland"}, {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, Compositor::Hyprland},
        {{{"XDG_CURRENT_DESKTOP", "labwc:wlroots"}}, Compositor::Other},
        {{{"XDG_CURRENT_DESKTOP", "swayfx-not"}}, Compositor::Other},
        {{{"SWAYSOCK", ""}}, Compositor::Other},
        {{}, Compositor::Other},
    };
    for (const Case& c : cases) {
        // Tells an unset variable (nullopt) from one set to an empty string, which the empty
        // SWAYSOCK case relies on. It refers to the current case, so it must not outlive this turn
        // of the loop.
        Environment environment = [&](const char* name) -> std::optional<std::string> {
            auto found = c.variables.find(name);
            if (found == c.variables.end()) return std::nullopt;
            return found->second;
        };
        // contains() goes first because at() throws for a missing key, and several cases leave the
        // variable out.
        auto desktop = c.variables.contains("XDG_CURRENT_DESKTOP") ? c.variables.at("XDG_CURRENT_DESKTOP") : "";
        SCOPED_TRACE(desktop);
        EXPECT_EQ(running_compositor(environment), c.compositor);
    }
}

// A tray that names no colour: white on the bars that are dark in either appearance.
TEST(TrayInk, WhiteWhereTheBarIsDarkInEitherAppearance) {
    // The ink is a 24-bit RGB value. With nullopt no colour is forced on the icon.
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::uint32_t> ink;
    };
    // This is a wider question than which compositor runs: labwc counts as Other above, yet gets
    // white here. A desktop name that is present outweighs the socket variable, so KDE with
    // SWAYSOCK set still gets no ink.
    const std::vector<Case> cases{
        {{{"XDG_CURRENT_DESKTOP", "GNOME"}}, 0xffffff},
        {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, 0xffffff},
        {{{"XDG_CURRENT_DESKTOP", "sway"}}, 0xffffff},
        {{{"XDG_CURRENT_DESKTOP", "labwc:wlroots"}}, 0xffffff},
        {{{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, 0xffffff},
        {{{"XDG_CURRENT_DESKTOP", "Hyprland"}}, 0xffffff},
        // A Plasma panel follows the appearance, as do the desktops not known here.
        {{{"XDG_CURRENT_DESKTOP", "KDE"}}, std::nullopt},
        {{{"XDG_CURRENT_DESKTOP", "KDE"}, {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, std::nullopt},
        {{{"XDG_CURRENT_DESKTOP", "XFCE"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        Environment environment = [&](const char* name) -> std::optional<std::string> {
            auto found = c.variables.find(name);
            if (found == c.variables.end()) return std::nullopt;
            return found->second;
        };
        SCOPED_TRACE(c.variables.contains("XDG_CURRENT_DESKTOP") ? c.variables.at("XDG_CURRENT_DESKTOP") : "");
        // An empty optional equals nothing but another empty one, so a fallback colour returned
        // for KDE would fail here.
        EXPECT_EQ(dark_bar_ink(environment), c.ink);
    }
}

}  // namespace
}  // namespace quill::platform::desktop
