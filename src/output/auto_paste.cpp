/*
 * Decides when a pending paste may be sent and which keystroke suits the target window. On a tick,
 * run_auto_paste gathers the focus, the clipboard serial, the target's state and the time into a
 * FocusState, and auto_paste_step turns that into a verdict without side effects. On Post,
 * post_paste checks permission and sends the keys that paste_keys picks. A pending paste survives
 * only the Wait verdict.
 */
#include "output/auto_paste.h"

#include <algorithm>
#include <array>

#include "core/ascii.h"
#include "output/output_texts.h"

namespace quill::output {
namespace {

// WM_CLASS class names and Wayland app_ids of common terminal emulators, lower-cased.
constexpr std::array<std::string_view, 31> kTerminalClasses{
    "xterm",
    "uxterm",
    "gnome-terminal",
    "gnome-terminal-server",
    "org.gnome.console",
    "kgx",
    "konsole",
    "org.kde.konsole",
    "xfce4-terminal",
    "mate-terminal",
    "lxterminal",
    "qterminal",
    "terminator",
    "tilix",
    "alacritty",
    "kitty",
    "wezterm",
    "org.wezfurlong.wezterm",
    "urxvt",
    "rxvt",
    "st-256color",
    "sakura",
    "terminology",
    "foot",
    "footclient",
    "org.gnome.terminal",
    "org.gnome.ptyxis",
    "com.gexperts.tilix",
    "com.mitchellh.ghostty",
    "org.kde.yakuake",
    "io.elementary.terminal",
};

// Terminals whose stock bindings paste PRIMARY with Shift+Insert and the clipboard with no
// Ctrl+Shift+V (in rxvt-unicode Ctrl+Shift starts its code-point entry instead).
constexpr std::array<std::string_view, 4> kPrimaryPasteClasses{"xterm", "uxterm", "urxvt", "rxvt"};

// Builds a predicate that accepts a name equal to the window's class or its instance. An empty
// name is refused, or a blank entry in the user's list would match a window that reports no class.
// The lambda holds window by reference and must not outlive it.
auto names(const platform::AppWindow& window) {
    return [&window](std::string_view name) {
        return !name.empty() &&
               (ascii::equal_nocase(name, window.wm_class) || ascii::equal_nocase(name, window.wm_instance));
    };
}

}  // namespace

std::span<const std::string_view> terminal_classes() { return kTerminalClasses; }

bool pastes_with_shift(const platform::AppWindow& window, std::span<const std::string> extra_classes) {
    return std::ranges::any_of(kTerminalClasses, names(window)) || std::ranges::any_of(extra_classes, names(window));
}

bool pastes_primary(const platform::AppWindow& window, std::span<const std::string> extra_classes) {
    return std::ranges::any_of(kPrimaryPasteClasses, names(window)) ||
           std::ranges::any_of(extra_classes, names(window));
}

PasteKeys paste_keys(const platform::AppWindow& window, std::span<const std::string> extra_terminal_classes,
                     std::span<const std::string> extra_primary_classes) {
    // Asked first because xterm is in both tables and would otherwise get Ctrl+Shift+V. With no
    // user additions, class "XTerm" gives ShiftInsert, "kitty" gives CtrlShiftV and an unlisted
    // class gives CtrlV.
    if (pastes_primary(window, extra_primary_classes)) return PasteKeys::ShiftInsert;
    if (pastes_with_shift(window, extra_terminal_classes)) return PasteKeys::CtrlShiftV;
    return PasteKeys::CtrlV;
}

bool is_target(const platform::AppWindow& active, const platform::AppWindow& target) {
    // With a pid, another window of the same process counts as the target too; with 0 or less the
    // window ids must be equal.
    if (target.pid > 0) return active.pid == target.pid;
    return active.window == target.window;
}

AutoPasteStep auto_paste_step(const PendingPaste& pending, const FocusState& state, std::int64_t own_pid) {
    // The limit is inclusive: 850 ms after the write is still in time, 851 ms is not.
    bool in_time = state.now - pending.since <= kAutoPasteWindow;
    // Comes before the focus checks: once the clipboard has changed, the keys would paste
    // something other than the picked clip, even with the target in front.
    if (state.selection_serial != pending.selection_serial || !in_time || !state.target_alive)
        return AutoPasteStep::PasteByHand;
    if (pending.target.window == 0) {
        // The window the session cannot see: in front once no window it can see is.
        if (!state.active) return AutoPasteStep::Post;
        if (own_pid > 0 && state.active->pid == own_pid) return AutoPasteStep::Wait;
        return AutoPasteStep::ActiveAppChanged;
    }
    // For a target that can be seen, no active window counts as a switch still under way. A later
    // tick settles it, at the latest when the time runs out.
    if (!state.active) return AutoPasteStep::Wait;
    if (is_target(*state.active, pending.target)) return AutoPasteStep::Post;
    // The panel itself, still in front while the window manager switches.
    if (own_pid > 0 && state.active->pid == own_pid) return AutoPasteStep::Wait;
    return AutoPasteStep::ActiveAppChanged;
}

Result<> post_paste(const platform::AppWindow& target, AutoPasteServices& services) {
    // Window 0 is accepted only when the window system does not see every window; otherwise it is
    // refused before a key is sent.
    bool unseen = target.window == 0 && !services.windows.sees_every_window();
    if ((target.window == 0 && !unseen) || !services.paste_access.may_try_paste())
        return fail(services.paste_access.asks_consent() ? Error(Text(texts::kPasteNotAllowed))
                                                         : Error(Text(texts::kNeedsXTest)));
    switch (paste_keys(target, services.extra_terminal_classes, services.extra_primary_classes)) {
        case PasteKeys::CtrlV: return services.keys.post_paste_into(target, false);
        case PasteKeys::CtrlShiftV: return services.keys.post_paste_into(target, true);
        // PRIMARY must hold the clip before Shift+Insert goes out, since these terminals paste
        // from there. If sharing fails, no key is sent.
        case PasteKeys::ShiftInsert:
            // The clip stays on the clipboard too, for a paste by hand elsewhere.
            if (auto shared = services.clipboard.share_with_primary(); !shared) return fail(shared.error());
            return services.keys.post_shift_insert_into(target);
    }
    return {};
}

std::optional<Text> run_auto_paste(std::optional<PendingPaste>& pending, AutoPasteServices& services) {
    if (!pending) return std::nullopt;
    FocusState state;
    state.active = services.windows.active_window();
    state.selection_serial = services.clipboard.selection_serial();
    // Window 0 is not looked up and counts as alive; the serial and the time limit still end the
    // wait.
    state.target_alive = pending->target.window == 0 || services.windows.is_alive(pending->target);
    state.now = services.clock.monotonic();
    switch (auto_paste_step(*pending, state, services.own_pid)) {
        case AutoPasteStep::Wait: return std::nullopt;
        case AutoPasteStep::Post: {
            // Copied out because reset destroys the original. Clearing before posting means that a
            // failed post is reported once and not repeated on the next tick.
            platform::AppWindow target = pending->target;
            pending.reset();
            if (auto posted = post_paste(target, services); !posted) return posted.error().text();
            return std::nullopt;
        }
        case AutoPasteStep::ActiveAppChanged: pending.reset(); return Text(texts::kActiveAppChanged);
        case AutoPasteStep::PasteByHand: pending.reset(); return Text(texts::kCopiedPasteByHand);
    }
    return std::nullopt;
}

}  // namespace quill::output
