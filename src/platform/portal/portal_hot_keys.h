#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "platform/hot_keys.h"
#include "platform/portal/portal_bus.h"

// The global shortcut through the GlobalShortcuts portal (KDE Plasma 5.27+, GNOME 48+,
// Hyprland): the desktop owns the keys and tells this program when its shortcut is pressed.
// The binding is only a wish ("preferred_trigger"); the desktop answers with the trigger it
// settled on, which the user may change in its settings.
namespace quill::platform::portal {

inline constexpr const char* kGlobalShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
// One session per process, named the same each time, so the desktop knows it again.
inline constexpr const char* kShortcutsSessionToken = "quillstack_shortcuts";
inline constexpr const char* kOpenHistoryShortcut = "open-history";
// The desktop may show a dialog before it binds: how long its answer is waited for.
inline constexpr std::chrono::seconds kBindTimeout{30};

// The XKB name of a keysym ("v", "Return", "F1"), as the portal and the compositors' binding
// lines spell keys; nothing for 0 or a value that is no keysym.
std::optional<std::string> keysym_name(std::uint32_t keysym);

// "SHIFT+LOGO+v": the trigger syntax of the shortcuts specification, modifiers first, then the
// key's XKB keysym name. Nothing for a keysym without a name.
std::optional<std::string> portal_trigger(const HotKeyCombo& combo);

// The session and the binding are steps the desktop answers in its own time (KDE and GNOME
// show the user a dialog first): each is sent, and its answer read from the event loop, so
// nothing waits for the user.
class PortalHotKeys final : public HotKeyService {
public:
    // Fails when no portal on the session bus offers global shortcuts.
    static Result<std::unique_ptr<PortalHotKeys>> open(Clock& clock,
                                                       std::chrono::milliseconds bind_timeout = kBindTimeout);
    PortalHotKeys(std::unique_ptr<PortalBus> bus, Clock& clock, std::chrono::milliseconds bind_timeout);
    ~PortalHotKeys() override;
    PortalHotKeys(const PortalHotKeys&) = delete;
    PortalHotKeys& operator=(const PortalHotKeys&) = delete;

    // Asks the desktop to bind the combination as the history shortcut, replacing the one bound
    // before, and returns at once with an id that waits for the answer. The combination bound
    // or being bound already gives a new id of the same standing, and asks nothing.
    Result<HotKeyId> register_combo(const HotKeyCombo& combo) override;
    void unregister(HotKeyId id) override;
    void set_press_handler(std::function<void(const HotKeyPress&)> handler) override { handler_ = std::move(handler); }
    std::optional<int> event_descriptor() const override { return bus_->descriptor(); }
    // Reads what arrived, takes the next step, and gives up on an answer overdue.
    void dispatch_events() override;
    std::optional<std::string> desktop_trigger(HotKeyId id) const override;
    HotKeyState state(HotKeyId id) const override;
    void set_answer_handler(std::function<void(HotKeyId, const Result<>&)> handler) override {
        answer_handler_ = std::move(handler);
    }
    bool awaits_answer() const override { return step_ != Step::None; }

private:
    enum class Step { None, Creating, Binding };

    void advance();
    Result<> begin_step(Step step);
    void settle(Result<> outcome);
    void abandon_request();
    void close_session();

    std::unique_ptr<PortalBus> bus_;
    Clock& clock_;
    std::chrono::milliseconds bind_timeout_;
    std::function<void(const HotKeyPress&)> handler_;
    std::function<void(HotKeyId, const Result<>&)> answer_handler_;

    Step step_ = Step::None;
    std::unique_ptr<PortalRequest> request_;
    std::chrono::steady_clock::time_point deadline_{};
    std::optional<HotKeyCombo> asked_;  // the combination the steps under way bind
    std::string trigger_;

    std::string session_;
    std::optional<HotKeyCombo> bound_;
    std::string trigger_description_;
    HotKeyId next_id_ = 0;
    // The one id presses and answers go to; nothing while the recorder has the keys.
    std::optional<HotKeyId> active_;
    PortalBus::SignalHandler on_activated_;
    PortalBus::SignalHandler on_deactivated_;
    SlotPtr activated_watch_;
    SlotPtr deactivated_watch_;
};

}  // namespace quill::platform::portal
