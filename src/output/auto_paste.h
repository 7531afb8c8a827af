#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/text.h"
#include "output/clip_output.h"
#include "platform/windows.h"

// The paste that follows a pick: Ctrl+V into the window the user came from, but only
// while nothing else has happened to the clipboard or the focus.
namespace quill::output {

// How long after the write a paste may still follow.
inline constexpr std::chrono::milliseconds kAutoPasteWindow{850};

enum class AutoPasteStep {
    Wait,              // the target is not in front yet
    Post,              // the target is in front: paste now
    ActiveAppChanged,  // a third window came to the front
    PasteByHand,       // the clipboard changed, the time ran out, or the target is gone
};

struct FocusState {
    std::optional<platform::AppWindow> active;  // the window the window manager calls active
    std::int64_t selection_serial = 0;              // the clipboard's, now
    bool target_alive = true;
    std::chrono::steady_clock::time_point now;
};

// The decision of one tick.
AutoPasteStep auto_paste_step(const PendingPaste& pending, const FocusState& state, std::int64_t own_pid);

// Whether the active window is the target: the same process when the target names one,
// else the same window.
bool is_target(const platform::AppWindow& active, const platform::AppWindow& target);

// Terminal emulators paste with Ctrl+Shift+V (Ctrl+V is a control character there).
// `extra_classes` are the user's own additions; classes compare without ASCII case.
bool pastes_with_shift(const platform::AppWindow& window, std::span<const std::string> extra_classes);
std::span<const std::string_view> terminal_classes();

// Stock xterm and uxterm bind neither Ctrl+V nor Ctrl+Shift+V: their default translations
// paste the PRIMARY selection with Shift+Insert. `extra_classes` are the user's own such terminals.
bool pastes_primary(const platform::AppWindow& window, std::span<const std::string> extra_classes);

enum class PasteKeys { CtrlV, CtrlShiftV, ShiftInsert };
PasteKeys paste_keys(const platform::AppWindow& window, std::span<const std::string> extra_terminal_classes,
                     std::span<const std::string> extra_primary_classes);

struct AutoPasteServices {
    platform::ClipboardWriter& clipboard;
    platform::WindowSystem& windows;
    platform::KeyPoster& keys;
    platform::PasteAccess& paste_access;
    Clock& clock;
    std::int64_t own_pid = 0;
    std::span<const std::string> extra_terminal_classes;
    std::span<const std::string> extra_primary_classes;
};

// One tick's work on the pending paste: clears it once it is done and returns the status
// text to show, if any (a posting error included).
std::optional<Text> run_auto_paste(std::optional<PendingPaste>& pending, AutoPasteServices& services);

// Ctrl+V, Ctrl+Shift+V, or the clip on PRIMARY and Shift+Insert, into the focused window,
// which must be the target.
Result<> post_paste(const platform::AppWindow& target, AutoPasteServices& services);

}  // namespace quill::output
