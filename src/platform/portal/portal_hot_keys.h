#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
// The desktop may show a dialog before it binds: the wait for its answer.
inline constexpr std::chrono::seconds kBindTimeout{30};

// "SHIFT+LOGO+v": the trigger syntax of the shortcuts specification, modifiers first, then the
// key's XKB keysym name. Nothing for a keysym without a name.
std::optional<std::string> portal_trigger(const HotKeyCombo& combo);

class PortalHotKeys final : public HotKeyService {
public:
    // Fails when no portal on the session bus offers global shortcuts.
    static Result<std::unique_ptr<PortalHotKeys>> open(std::chrono::milliseconds bind_timeout = kBindTimeout);
    PortalHotKeys(std::unique_ptr<PortalBus> bus, std::chrono::milliseconds bind_timeout);
    ~PortalHotKeys() override;

    // Binds the combination as the history shortcut, replacing the one bound before; waits
    // for the desktop's answer.
    Result<HotKeyId> register_combo(const HotKeyCombo& combo) override;
    void unregister(HotKeyId id) override;
    void set_press_handler(std::function<void(const HotKeyPress&)> handler) override { handler_ = std::move(handler); }
    std::optional<int> event_descriptor() const override { return bus_->descriptor(); }
    void dispatch_events() override { bus_->process(); }
    std::optional<std::string> desktop_trigger(HotKeyId id) const override;

private:
    Result<> create_session();
    Result<> bind(const std::string& trigger);
    Result<PortalAnswer> wait_for(PortalRequest& request);
    void close_session();

    std::unique_ptr<PortalBus> bus_;
    std::chrono::milliseconds bind_timeout_;
    std::function<void(const HotKeyPress&)> handler_;
    std::string session_;
    std::optional<HotKeyCombo> bound_;
    std::string trigger_description_;
    HotKeyId next_id_ = 0;
    std::optional<HotKeyId> active_;
    // A portal that let one request go unanswered is not waited for again.
    bool silent_ = false;
    PortalBus::SignalHandler on_activated_;
    PortalBus::SignalHandler on_deactivated_;
    SlotPtr activated_watch_;
    SlotPtr deactivated_watch_;
};

}  // namespace quill::platform::portal
