/*
 * Keeps one global shortcut bound through the portal without blocking. Registering a new
 * combination starts an exchange of two requests, CreateSession and then BindShortcuts;
 * dispatch_events reads the bus and moves that exchange on, and settle ends it and reports the
 * outcome. One set of members describes the exchange under way (step_, request_, asked_,
 * deadline_), another the standing binding (session_, bound_, trigger_description_). Presses
 * arrive as signals and reach the handler only for the active id, with a binding in place and no
 * exchange running.
 */
#include "platform/portal/portal_hot_keys.h"

#include <systemd/sd-bus.h>
#include <xkbcommon/xkbcommon.h>

#include <array>

#include "platform/portal/portal_texts.h"

namespace quill::platform::portal {
namespace {

constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Activated and Deactivated: (o session, s id, t timestamp, a{sv} options).
std::optional<std::pair<std::string, std::string>> read_activation(sd_bus_message* message) {
    const char* session = nullptr;
    const char* id = nullptr;
    // Only the first two fields are read; the timestamp and options are left. The strings belong
    // to the message, so they are copied into the pair.
    if (sd_bus_message_read(message, "os", &session, &id) < 0) return std::nullopt;
    return std::pair<std::string, std::string>(session, id);
}

}  // namespace

std::optional<std::string> keysym_name(std::uint32_t keysym) {
    std::array<char, 64> name{};
    // 0 is tested apart because XKB has a name for it too ("NoSymbol"), which would pass as a key.
    if (keysym == 0 || xkb_keysym_get_name(keysym, name.data(), name.size()) <= 0) return std::nullopt;
    return std::string(name.data());
}

std::optional<std::string> portal_trigger(const HotKeyCombo& combo) {
    auto name = keysym_name(combo.keysym);
    if (!name) return std::nullopt;
    std::string trigger;
    // Control and shift with the keysym of v give "CTRL+SHIFT+v".
    if (combo.control) trigger += "CTRL+";
    if (combo.alt) trigger += "ALT+";
    if (combo.shift) trigger += "SHIFT+";
    if (combo.super) trigger += "LOGO+";
    return trigger + *name;
}

Result<std::unique_ptr<PortalHotKeys>> PortalHotKeys::open(Clock& clock, std::chrono::milliseconds bind_timeout) {
    auto bus = PortalBus::open();
    if (!bus) return fail(bus.error());
    // The version itself isn't used: having one shows that the portal offers the interface.
    if (!(*bus)->version(kGlobalShortcutsInterface)) return fail(texts::kPortalUnreachable);
    return std::make_unique<PortalHotKeys>(std::move(*bus), clock, bind_timeout);
}

PortalHotKeys::PortalHotKeys(std::unique_ptr<PortalBus> bus, Clock& clock, std::chrono::milliseconds bind_timeout)
    : bus_(std::move(bus)), clock_(clock), bind_timeout_(bind_timeout) {
    auto deliver = [this](sd_bus_message* message, bool pressed) {
        auto activation = read_activation(message);
        // The signals are watched on the portal's own object, not on a session, so the session and
        // shortcut id inside each one decide whether it is ours.
        if (!activation || activation->first != session_ || activation->second != kOpenHistoryShortcut) return;
        // A press of the old binding while a new one is asked for is not the new one's.
        if (active_ && step_ == Step::None && bound_ && handler_) handler_(HotKeyPress{*active_, pressed});
    };
    // The watches are given pointers to these two members, which are declared before the slots and
    // so are destroyed after them.
    on_activated_ = [deliver](sd_bus_message* message) { deliver(message, true); };
    on_deactivated_ = [deliver](sd_bus_message* message) { deliver(message, false); };
    if (auto watch = bus_->watch(kPortalPath, kGlobalShortcutsInterface, "Activated", &on_activated_))
        activated_watch_ = std::move(*watch);
    if (auto watch = bus_->watch(kPortalPath, kGlobalShortcutsInterface, "Deactivated", &on_deactivated_))
        deactivated_watch_ = std::move(*watch);
}

PortalHotKeys::~PortalHotKeys() {
    // The request goes first: while a session is still being created session_ is empty, and only
    // abandon_request can close it by its token.
    abandon_request();
    close_session();
}

Result<> PortalHotKeys::begin_step(Step step) {
    std::string handle_token = bus_->token("quillstack");
    auto call = bus_->method(kGlobalShortcutsInterface, step == Step::Creating ? "CreateSession" : "BindShortcuts");
    if (!call) return fail(call.error());
    sd_bus_message* m = call->get();
    int r = 0;
    if (step == Step::Creating) {
        r = sd_bus_message_append(m, "a{sv}", 2, "handle_token", "s", handle_token.c_str(), "session_handle_token", "s",
                                  kShortcutsSessionToken);
    } else {
        std::string description(texts::kShortcutDescription.get());
        // Each append runs only if the one before it succeeded, so r keeps the first error. The
        // array holds one struct, the history shortcut with its description and wished trigger.
        r = sd_bus_message_append(m, "o", session_.c_str());
        if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa{sv})");
        if (r >= 0) r = sd_bus_message_open_container(m, 'r', "sa{sv}");
        if (r >= 0)
            r = sd_bus_message_append(m, "sa{sv}", kOpenHistoryShortcut, 2, "description", "s", description.c_str(),
                                      "preferred_trigger", "s", trigger_.c_str());
        if (r >= 0) r = sd_bus_message_close_container(m);
        if (r >= 0) r = sd_bus_message_close_container(m);
        if (r >= 0) r = sd_bus_message_append(m, "sa{sv}", "", 1, "handle_token", "s", handle_token.c_str());
    }
    if (r < 0) return fail(bus_error(r, step == Step::Creating ? "CreateSession" : "BindShortcuts"));
    // Not even the call's return is waited for: a portal being started may take a while. The
    // deadline here, on the clock, is the only one, so an overdue return reads as no answer.
    auto request = bus_->send_request(std::move(*call), handle_token, kNoReplyLimit);
    if (!request) return fail(request.error());
    // State changes only once the call is sent; on an earlier failure the caller cleans up. Each
    // step gets the full timeout: at 30 seconds, a session answered after 29 leaves the binding
    // until second 59.
    request_ = std::move(*request);
    step_ = step;
    deadline_ = clock_.monotonic() + bind_timeout_;
    return {};
}

void PortalHotKeys::dispatch_events() {
    // A lost connection ends a step at once instead of letting it run to its deadline.
    if (!bus_->process() && step_ != Step::None) return settle(fail(texts::kPortalUnreachable));
    advance();
}

void PortalHotKeys::advance() {
    if (step_ == Step::None || !request_) return;
    const auto& answer = request_->answer();
    if (!answer) {
        // The deadline counts only without an answer: one read late, but in this same dispatch, is
        // still taken.
        if (clock_.monotonic() >= deadline_) {
            // Both closes come before settle, which drops the request and with it the path to
            // close.
            abandon_request();
            close_session();
            settle(fail(texts::kShortcutNoAnswer));
        }
        return;
    }
    // A copy, since answer refers into the request that the next line destroys.
    PortalAnswer got = *answer;
    request_.reset();
    if (step_ == Step::Creating) {
        if (got.response != kResponseSuccess) return settle(fail(texts::kPortalRefusedCall));
        auto handle = got.results.strings.find("session_handle");
        // The handle the portal reports wins; without one, the path built from the token stands
        // in, as signals are matched against session_.
        session_ = handle != got.results.strings.end() && !handle->second.empty()
                       ? handle->second
                       : bus_->session_path(kShortcutsSessionToken);
        if (auto begun = begin_step(Step::Binding); !begun) {
            close_session();
            settle(fail(begun.error()));
        }
        return;
    }
    bool bound = false;
    std::string description;
    // Success alone is not a binding: the answer must also list our shortcut, so an empty list
    // counts as refused.
    if (got.response == kResponseSuccess)
        for (const BoundShortcut& shortcut : got.results.shortcuts) {
            if (shortcut.id != kOpenHistoryShortcut) continue;
            bound = true;
            description = shortcut.trigger_description;
        }
    if (!bound) {
        close_session();
        return settle(fail(texts::kShortcutRefused));
    }
    // Has to precede settle, which clears asked_.
    bound_ = asked_;
    trigger_description_ = std::move(description);
    settle({});
}

// With no active id the outcome is told to nobody, but a binding that was made stays for the next
// registration.
void PortalHotKeys::settle(Result<> outcome) {
    step_ = Step::None;
    request_.reset();
    asked_.reset();
    // The state is final before anyone hears of it: the handler may register again.
    if (active_ && answer_handler_) answer_handler_(*active_, outcome);
}

void PortalHotKeys::abandon_request() {
    if (step_ == Step::Creating && request_) {
        // The portal may have made the session already: the next one takes the same name.
        std::string session = bus_->session_path(kShortcutsSessionToken);
        // An answer may have been read but not yet acted on, as register_combo processes the bus
        // without advancing; its handle is then the session to close.
        if (const auto& answer = request_->answer()) {
            auto handle = answer->results.strings.find("session_handle");
            if (handle != answer->results.strings.end() && !handle->second.empty()) session = handle->second;
        }
        bus_->close(session, kSessionInterface);
    }
    // A Request that has answered is already over, so only an unanswered one is closed.
    if (request_ && !request_->answer()) bus_->close(request_->path(), kRequestInterface);
    request_.reset();
    step_ = Step::None;
    asked_.reset();
}

// The binding and its description end with the session, so all three are cleared together.
void PortalHotKeys::close_session() {
    if (!session_.empty()) bus_->close(session_, kSessionInterface);
    session_.clear();
    bound_.reset();
    trigger_description_.clear();
}

Result<HotKeyId> PortalHotKeys::register_combo(const HotKeyCombo& combo) {
    // Answers read here are acted on by the next dispatch, not in the middle of this call.
    bus_->process();
    // The same combination again (after the recorder let it go): the desktop has it, or is
    // being asked for it.
    bool same = step_ != Step::None ? asked_ == combo : bound_ == combo;
    // An empty asked_ or bound_ equals no combination, so a first registration always asks.
    if (!same) {
        // Checked before anything is torn down: a key without a name leaves the present binding
        // and id as they were.
        auto trigger = portal_trigger(combo);
        if (!trigger) return fail(texts::kShortcutRefused);
        // A session binds once: a new binding takes a new session of the same name.
        abandon_request();
        close_session();
        // Kept in a member because it is sent only with the second step, after the session is
        // answered.
        trigger_ = std::move(*trigger);
        asked_ = combo;
        if (auto begun = begin_step(Step::Creating); !begun) {
            abandon_request();
            // The old id's session was closed above, so it can't stay active.
            active_.reset();
            return fail(begun.error());
        }
    }
    // Ids start at 1, and each new one makes the last stale: its state reads Unbound.
    active_ = ++next_id_;
    return *active_;
}

void PortalHotKeys::unregister(HotKeyId id) {
    // Only the id is forgotten. Session, binding and any request go on, so registering the same
    // combination again needs no new dialog; a stale id changes nothing.
    if (active_ && *active_ == id) active_.reset();
}

HotKeyState PortalHotKeys::state(HotKeyId id) const {
    if (!active_ || *active_ != id) return HotKeyState::Unbound;
    // Tested before bound_, so an id whose exchange is running reads as Waiting.
    if (step_ != Step::None) return HotKeyState::Waiting;
    return bound_ ? HotKeyState::Bound : HotKeyState::Unbound;
}

std::optional<std::string> PortalHotKeys::desktop_trigger(HotKeyId id) const {
    if (state(id) != HotKeyState::Bound || trigger_description_.empty()) return std::nullopt;
    return trigger_description_;
}

}  // namespace quill::platform::portal
