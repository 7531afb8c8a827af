#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

namespace quill::platform {

// A key combination for the desktop: modifiers and the keysym of the unshifted key.
struct HotKeyCombo {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    std::uint32_t keysym = 0;

    bool operator==(const HotKeyCombo&) const = default;
};

using HotKeyId = std::uint32_t;

// Where a registration stands. A desktop that binds the keys itself (the GlobalShortcuts
// portal) may first ask the user, so its answer comes later.
enum class HotKeyState {
    Bound,
    Waiting,  // asked, not yet answered
    Unbound,  // refused, unanswered in time, replaced or let go
};

struct HotKeyPress {
    HotKeyId id = 0;
    bool pressed = true;  // false for the release
};

// System-wide shortcuts, delivered on the main thread.
class HotKeyService {
public:
    virtual ~HotKeyService() = default;

    // Fails when the desktop refuses the combination, typically because another
    // application holds it.
    virtual Result<HotKeyId> register_combo(const HotKeyCombo& combo) = 0;
    virtual void unregister(HotKeyId id) = 0;
    virtual void set_press_handler(std::function<void(const HotKeyPress&)> handler) = 0;

    // A service that reads its own connection: the descriptor to watch on the main thread,
    // and the call that delivers what arrived on it.
    virtual std::optional<int> event_descriptor() const { return std::nullopt; }
    virtual void dispatch_events() {}

    // Where the desktop settles the keys itself (the GlobalShortcuts portal), how it shows
    // the trigger it bound for `id`; nothing where the combination is grabbed as asked.
    virtual std::optional<std::string> desktop_trigger(HotKeyId) const { return std::nullopt; }

    // A service whose desktop answers later: register_combo() returns at once with an id that
    // is Waiting, and the answer (success, or the reason it is Unbound) is handed to the answer
    // handler from dispatch_events(). Services that bind at once never wait.
    virtual HotKeyState state(HotKeyId) const { return HotKeyState::Bound; }
    virtual void set_answer_handler(std::function<void(HotKeyId, const Result<>&)>) {}
    // Something is asked and unanswered: dispatch_events() must then also be called now and
    // then, so that a desktop that never answers is given up on.
    virtual bool awaits_answer() const { return false; }
};

// Created once per process, on first use; creation can fail (no display, for one).
using HotKeyServiceFactory = std::function<Result<std::unique_ptr<HotKeyService>>()>;

// How this desktop lets a program have a global shortcut.
struct HotKeyDesktop {
    enum class Route {
        Grab,        // the X server's key grab
        Portal,      // the GlobalShortcuts portal: the desktop binds, the user's binding is a wish
        Compositor,  // only the compositor's own configuration binds keys (sway, older GNOME)
    };
    Route route = Route::Grab;
    // For Compositor: the configuration line that binds the combination to `quillstack`
    // ("bindsym Shift+Mod4+v exec quillstack" for sway); nothing where the compositor is unknown.
    std::function<std::optional<std::string>(const HotKeyCombo&)> binding_line;
};

}  // namespace quill::platform
