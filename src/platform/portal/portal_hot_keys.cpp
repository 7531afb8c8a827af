#include "platform/portal/portal_hot_keys.h"

#include <systemd/sd-bus.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <thread>

#include "platform/portal/portal_texts.h"

namespace quill::platform::portal {
namespace {

constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Activated and Deactivated: (o session, s id, t timestamp, a{sv} options).
std::optional<std::pair<std::string, std::string>> read_activation(sd_bus_message* message) {
    const char* session = nullptr;
    const char* id = nullptr;
    if (sd_bus_message_read(message, "os", &session, &id) < 0) return std::nullopt;
    return std::pair<std::string, std::string>(session, id);
}

}  // namespace

std::optional<std::string> portal_trigger(const HotKeyCombo& combo) {
    std::array<char, 64> name{};
    if (combo.keysym == 0 || xkb_keysym_get_name(combo.keysym, name.data(), name.size()) <= 0) return std::nullopt;
    std::string trigger;
    if (combo.control) trigger += "CTRL+";
    if (combo.alt) trigger += "ALT+";
    if (combo.shift) trigger += "SHIFT+";
    if (combo.super) trigger += "LOGO+";
    return trigger + name.data();
}

Result<std::unique_ptr<PortalHotKeys>> PortalHotKeys::open(std::chrono::milliseconds bind_timeout) {
    auto bus = PortalBus::open();
    if (!bus) return fail(bus.error());
    if (!(*bus)->version(kGlobalShortcutsInterface)) return fail(texts::kPortalUnreachable);
    return std::make_unique<PortalHotKeys>(std::move(*bus), bind_timeout);
}

PortalHotKeys::PortalHotKeys(std::unique_ptr<PortalBus> bus, std::chrono::milliseconds bind_timeout)
    : bus_(std::move(bus)), bind_timeout_(bind_timeout) {
    auto deliver = [this](sd_bus_message* message, bool pressed) {
        auto activation = read_activation(message);
        if (!activation || activation->first != session_ || activation->second != kOpenHistoryShortcut) return;
        if (active_ && handler_) handler_(HotKeyPress{*active_, pressed});
    };
    on_activated_ = [deliver](sd_bus_message* message) { deliver(message, true); };
    on_deactivated_ = [deliver](sd_bus_message* message) { deliver(message, false); };
    if (auto watch = bus_->watch(kPortalPath, kGlobalShortcutsInterface, "Activated", &on_activated_))
        activated_watch_ = std::move(*watch);
    if (auto watch = bus_->watch(kPortalPath, kGlobalShortcutsInterface, "Deactivated", &on_deactivated_))
        deactivated_watch_ = std::move(*watch);
}

PortalHotKeys::~PortalHotKeys() { close_session(); }

Result<PortalAnswer> PortalHotKeys::wait_for(PortalRequest& request) {
    auto until = std::chrono::steady_clock::now() + bind_timeout_;
    while (!request.answer()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            bus_->close(request.path(), kRequestInterface);
            silent_ = true;
            return fail(texts::kShortcutNoAnswer);
        }
        if (!bus_->wait(std::chrono::duration_cast<std::chrono::milliseconds>(until - now)))
            return fail(texts::kPortalUnreachable);
    }
    return *request.answer();
}

Result<> PortalHotKeys::create_session() {
    std::string handle_token = bus_->token("quillstack");
    auto call = bus_->method(kGlobalShortcutsInterface, "CreateSession");
    if (!call) return fail(call.error());
    int r = sd_bus_message_append(call->get(), "a{sv}", 2, "handle_token", "s", handle_token.c_str(),
                                  "session_handle_token", "s", kShortcutsSessionToken);
    if (r < 0) return fail(bus_error(r, "CreateSession"));
    auto request = bus_->request(std::move(*call), handle_token);
    if (!request) return fail(request.error());
    auto answer = wait_for(**request);
    if (!answer) return fail(answer.error());
    if (answer->response != kResponseSuccess) return fail(texts::kPortalRefusedCall);
    auto handle = answer->results.strings.find("session_handle");
    session_ = handle != answer->results.strings.end() ? handle->second : bus_->session_path(kShortcutsSessionToken);
    return {};
}

Result<> PortalHotKeys::bind(const std::string& trigger) {
    std::string handle_token = bus_->token("quillstack");
    auto call = bus_->method(kGlobalShortcutsInterface, "BindShortcuts");
    if (!call) return fail(call.error());
    sd_bus_message* m = call->get();
    std::string description(texts::kShortcutDescription.get());
    int r = sd_bus_message_append(m, "o", session_.c_str());
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa{sv})");
    if (r >= 0) r = sd_bus_message_open_container(m, 'r', "sa{sv}");
    if (r >= 0)
        r = sd_bus_message_append(m, "sa{sv}", kOpenHistoryShortcut, 2, "description", "s", description.c_str(),
                                  "preferred_trigger", "s", trigger.c_str());
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_append(m, "sa{sv}", "", 1, "handle_token", "s", handle_token.c_str());
    if (r < 0) return fail(bus_error(r, "BindShortcuts"));
    auto request = bus_->request(std::move(*call), handle_token);
    if (!request) return fail(request.error());
    auto answer = wait_for(**request);
    if (!answer) return fail(answer.error());
    if (answer->response != kResponseSuccess) return fail(texts::kShortcutRefused);
    trigger_description_.clear();
    bool bound = false;
    for (const BoundShortcut& shortcut : answer->results.shortcuts) {
        if (shortcut.id != kOpenHistoryShortcut) continue;
        bound = true;
        trigger_description_ = shortcut.trigger_description;
    }
    if (!bound) return fail(texts::kShortcutRefused);
    return {};
}

void PortalHotKeys::close_session() {
    if (!session_.empty()) bus_->close(session_, kSessionInterface);
    session_.clear();
    bound_.reset();
}

Result<HotKeyId> PortalHotKeys::register_combo(const HotKeyCombo& combo) {
    if (silent_) return fail(texts::kShortcutNoAnswer);
    bus_->process();
    // The same combination again (after the recorder let it go): the desktop still has it.
    if (!bound_ || *bound_ != combo) {
        auto trigger = portal_trigger(combo);
        if (!trigger) return fail(texts::kShortcutRefused);
        // A session binds once: a new binding takes a new session of the same name.
        close_session();
        if (auto created = create_session(); !created) return fail(created.error());
        if (auto bound = bind(*trigger); !bound) {
            close_session();
            return fail(bound.error());
        }
        bound_ = combo;
    }
    active_ = ++next_id_;
    return *active_;
}

void PortalHotKeys::unregister(HotKeyId id) {
    if (active_ && *active_ == id) active_.reset();
}

std::optional<std::string> PortalHotKeys::desktop_trigger(HotKeyId id) const {
    if (!active_ || *active_ != id || trigger_description_.empty()) return std::nullopt;
    return trigger_description_;
}

}  // namespace quill::platform::portal
