#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/error.h"
#include "platform/hot_keys.h"
#include "shortcut/binding.h"

namespace quill::app {

// The desktop combination of a binding; nothing for a key outside the key table.
std::optional<platform::HotKeyCombo> hot_key_combo(const shortcut::ShortcutBinding& binding);

// The global shortcut in force and its registration with the desktop. The controller
// registers it at launch and on every retry; the settings window's save replaces it,
// registering the new binding before the old one is let go.
class ShortcutKeeper {
public:
    // A new binding registered during a save, not yet in force.
    struct Candidate {
        shortcut::ShortcutBinding binding;
        platform::HotKeyId id = 0;
    };

    ShortcutKeeper(shortcut::ShortcutBinding in_force, platform::HotKeyServiceFactory factory);
    ~ShortcutKeeper();
    ShortcutKeeper(const ShortcutKeeper&) = delete;
    ShortcutKeeper& operator=(const ShortcutKeeper&) = delete;

    const shortcut::ShortcutBinding& binding() const { return binding_; }
    bool registered() const { return id_.has_value(); }
    // The desktop has been asked for the binding in force and has not answered yet (the
    // portal's dialog may be open): nothing is missing, nothing retries meanwhile.
    bool waiting() const { return waiting_.has_value(); }
    // Why the desktop did not bind the binding in force when it answered (refused, or no
    // answer in time); nothing once it is bound or asked again.
    const std::optional<Error>& refusal() const { return refusal_; }

    // The desktop's way with global keys; where only the compositor binds them, nothing is
    // registered and nothing retries.
    void set_desktop(platform::HotKeyDesktop desktop) { desktop_ = std::move(desktop); }
    platform::HotKeyDesktop::Route route() const { return desktop_.route; }
    // Where the compositor binds: the line that binds the binding in force, where known.
    std::optional<std::string> compositor_line() const;
    // Where the desktop settles the keys (the portal): how it shows what it bound.
    std::optional<std::string> desktop_trigger() const;

    // Registers the binding in force unless it already is, creating the desktop service on
    // first use. True when it is registered afterwards, or asked for and awaiting the answer.
    // Nothing while paused.
    bool register_in_force();

    // Fails with "Couldn’t enable keyboard shortcuts." or "{} is unavailable. …".
    Result<Candidate> register_candidate(const shortcut::ShortcutBinding& binding);
    // The save failed after all: the candidate is let go, the binding in force stays.
    void withdraw(const Candidate& candidate);
    // The save committed: the old binding is let go and the candidate is in force.
    void adopt(const Candidate& candidate);

    // While the settings window records a new shortcut the desktop must not take the keys:
    // the binding in force is let go, and registered again afterwards if it was.
    void pause();
    void resume();

    // Presses of the binding in force; releases and other combinations never arrive here.
    std::function<void()> on_press;
    // The binding in force became registered, by a retry, an adopted save or the desktop's
    // answer.
    std::function<void()> on_registered;
    // The desktop answered that it did not bind the binding in force: not retried, since the
    // desktop (or its user) has decided.
    std::function<void()> on_refused;
    // Any change in what the desktop says of the binding in force (asked, answered): for a
    // window that shows it while open.
    std::function<void()> on_desktop_answer;
    // An attempt to register the binding in force failed, wherever it was made (at launch, on
    // a retry, when a recording ended): the controller retries until it succeeds.
    std::function<void()> on_unregistered;

private:
    bool ensure_service();
    // Takes `id` as the binding in force's registration, by what the service says of it.
    void take(platform::HotKeyId id);
    void answered(platform::HotKeyId id, const Result<>& outcome);
    void tell_desktop_answer();

    platform::HotKeyServiceFactory factory_;
    platform::HotKeyDesktop desktop_;
    std::unique_ptr<platform::HotKeyService> service_;
    shortcut::ShortcutBinding binding_;
    std::optional<platform::HotKeyId> id_;
    std::optional<platform::HotKeyId> waiting_;
    std::optional<Error> refusal_;
    bool paused_ = false;
};

}  // namespace quill::app
