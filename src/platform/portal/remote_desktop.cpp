#include "platform/portal/remote_desktop.h"

#include <systemd/sd-bus.h>

#include <array>

#include "platform/portal/portal_texts.h"

namespace quill::platform::portal {
namespace {

constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr std::uint32_t kKeyboardDevice = 1;
// Until the user revokes it in the desktop's settings.
constexpr std::uint32_t kPersistUntilRevoked = 2;

Result<> appended(int r, const char* what) {
    if (r < 0) return fail(bus_error(r, what));
    return {};
}

}  // namespace

std::unique_ptr<RemoteDesktop> RemoteDesktop::open(Clock& clock, RestoreTokens tokens) {
    auto bus = PortalBus::open();
    return std::make_unique<RemoteDesktop>(bus ? std::move(*bus) : nullptr, clock, std::move(tokens));
}

RemoteDesktop::RemoteDesktop(std::unique_ptr<PortalBus> bus, Clock& clock, RestoreTokens tokens)
    : bus_(std::move(bus)), clock_(clock), tokens_(std::move(tokens)) {
    on_closed_ = [this](sd_bus_message*) {
        // The desktop ended the session (the user revoked it from its indicator): the next
        // paste asks, or restores, again. The watch goes in advance(), outside its own callback.
        session_.clear();
        if (consent_ == PasteConsent::Granted) consent_ = PasteConsent::NotAsked;
    };
    on_key_reply_ = [this](sd_bus_message* reply) {
        if (keys_unanswered_ > 0) --keys_unanswered_;
        if (key_failure_ || !sd_bus_message_is_method_error(reply, nullptr)) return;
        const sd_bus_error* error = sd_bus_message_get_error(reply);
        // The portal left the bus without returning it: no answer, not its word.
        key_timed_out_ = sd_bus_error_has_name(error, SD_BUS_ERROR_NO_REPLY) != 0;
        std::string what = error != nullptr && error->message != nullptr ? error->message : "NotifyKeyboardKeysym";
        key_failure_ =
            Error(Text(key_timed_out_ ? texts::kPortalNoAnswer : texts::kPortalRefusedCall), Error::plain(what));
    };
    if (!bus_) return;
    auto version = bus_->version(kRemoteDesktopInterface);
    if (!version) return;
    version_ = *version;
    auto types = bus_->property_u32(kRemoteDesktopInterface, "AvailableDeviceTypes");
    keyboard_offered_ = !types || (*types & kKeyboardDevice) != 0;
    if (keyboard_offered_) consent_ = PasteConsent::NotAsked;
}

RemoteDesktop::~RemoteDesktop() {
    abandon_request();
    drop_session();
}

PasteConsent RemoteDesktop::consent() {
    advance();
    return consent_;
}

void RemoteDesktop::ask() {
    if (!bus_ || version_ == 0 || !keyboard_offered_) {
        consent_ = PasteConsent::Unavailable;
        return;
    }
    abandon_request();
    drop_session();
    last_error_.reset();
    consent_ = PasteConsent::Asking;
    begin_step(Step::Creating);
}

void RemoteDesktop::begin_step(Step step) {
    std::string handle_token = bus_->token("quillstack");
    auto call = bus_->method(kRemoteDesktopInterface, step == Step::Creating    ? "CreateSession"
                                                      : step == Step::Selecting ? "SelectDevices"
                                                                                : "Start");
    if (!call) return fail_with(PasteConsent::Unavailable, call.error());
    sd_bus_message* m = call->get();
    Result<> built;
    if (step == Step::Creating) {
        session_token_ = bus_->token("quillstack_paste");
        built = appended(sd_bus_message_append(m, "a{sv}", 2, "handle_token", "s", handle_token.c_str(),
                                               "session_handle_token", "s", session_token_.c_str()),
                         "CreateSession");
    } else if (step == Step::Selecting) {
        std::optional<std::string> token;
        if (persists() && tokens_.load) token = tokens_.load();
        if (token && token->empty()) token.reset();
        // Version 1 refuses both persistence options outright ("cannot persist").
        if (!persists())
            built = appended(sd_bus_message_append(m, "oa{sv}", session_.c_str(), 2, "handle_token", "s",
                                                   handle_token.c_str(), "types", "u", kKeyboardDevice),
                             "SelectDevices");
        else if (!token)
            built = appended(sd_bus_message_append(m, "oa{sv}", session_.c_str(), 3, "handle_token", "s",
                                                   handle_token.c_str(), "types", "u", kKeyboardDevice,
                                                   "persist_mode", "u", kPersistUntilRevoked),
                             "SelectDevices");
        else
            built = appended(sd_bus_message_append(m, "oa{sv}", session_.c_str(), 4, "handle_token", "s",
                                                   handle_token.c_str(), "types", "u", kKeyboardDevice,
                                                   "persist_mode", "u", kPersistUntilRevoked, "restore_token", "s",
                                                   token->c_str()),
                             "SelectDevices");
    } else {
        built = appended(sd_bus_message_append(m, "osa{sv}", session_.c_str(), "", 1, "handle_token", "s",
                                               handle_token.c_str()),
                         "Start");
    }
    if (!built) return fail_with(PasteConsent::Unavailable, built.error());
    std::chrono::milliseconds timeout =
        step == Step::Starting ? std::chrono::milliseconds(kConsentTimeout) : std::chrono::milliseconds(kSetUpTimeout);
    // Not even the call's return is waited for: a portal being started, or a hung one, would
    // hold the main thread. The call's refusal is read with the answer; the deadline here, on
    // the clock, is the only one, so a return overdue is no answer rather than a failure.
    auto request = bus_->send_request(std::move(*call), handle_token, kNoReplyLimit);
    if (!request) return fail_with(PasteConsent::Unavailable, request.error());
    request_ = std::move(*request);
    step_ = step;
    deadline_ = clock_.monotonic() + timeout;
}

void RemoteDesktop::advance() {
    if (!bus_) return;
    if (!bus_->process()) return fail_with(PasteConsent::Unavailable, Error(Text(texts::kPortalUnreachable)));
    check_keys();
    if (session_.empty() && closed_watch_) {
        closed_watch_.reset();
        if (step_ != Step::None) return fail_with(PasteConsent::Refused, std::nullopt);
    }
    if (step_ == Step::None || !request_) return;
    const auto& answer = request_->answer();
    if (!answer) {
        // Neither the call's return nor its answer came in time.
        if (clock_.monotonic() >= deadline_) fail_with(PasteConsent::NoAnswer, Error(Text(texts::kPortalNoAnswer)));
        return;
    }
    PortalAnswer got = *answer;
    request_.reset();
    switch (step_) {
        case Step::None: return;
        case Step::Creating: {
            if (got.response != kResponseSuccess)
                return fail_with(PasteConsent::Unavailable, Error(Text(texts::kPortalRefusedCall)));
            auto handle = got.results.strings.find("session_handle");
            if (handle == got.results.strings.end() || handle->second.empty())
                return fail_with(PasteConsent::Unavailable, Error(Text(texts::kPortalRefusedCall)));
            session_ = handle->second;
            auto watch = bus_->watch(session_, kSessionInterface, "Closed", &on_closed_);
            if (watch) closed_watch_ = std::move(*watch);
            return begin_step(Step::Selecting);
        }
        case Step::Selecting:
            if (got.response != kResponseSuccess)
                return fail_with(PasteConsent::Unavailable, Error(Text(texts::kPortalRefusedCall)));
            return begin_step(Step::Starting);
        case Step::Starting: {
            auto devices = got.results.numbers.find("devices");
            bool keyboard = devices != got.results.numbers.end() && (devices->second & kKeyboardDevice) != 0;
            if (persists() && tokens_.save) {
                // A token is spent by the start it was handed to: keep the new one, or none.
                auto token = got.results.strings.find("restore_token");
                tokens_.save(got.response == kResponseSuccess && token != got.results.strings.end() ? token->second
                                                                                                  : std::string());
            }
            // A start without the keyboard is a refusal too: never half granted.
            if (got.response != kResponseSuccess || !keyboard) return fail_with(PasteConsent::Refused, std::nullopt);
            step_ = Step::None;
            consent_ = PasteConsent::Granted;
            return;
        }
    }
}

void RemoteDesktop::fail_with(PasteConsent consent, std::optional<Error> error) {
    abandon_request();
    drop_session();
    step_ = Step::None;
    consent_ = consent;
    last_error_ = std::move(error);
}

void RemoteDesktop::abandon_request() {
    if (request_ && !request_->answer()) {
        bus_->close(request_->path(), kRequestInterface);
        // The session asked for may be made yet: the portal names it from the token.
        if (step_ == Step::Creating) bus_->close(bus_->session_path(session_token_), kSessionInterface);
    }
    request_.reset();
}

void RemoteDesktop::drop_session() {
    closed_watch_.reset();
    if (!session_.empty() && bus_) bus_->close(session_, kSessionInterface);
    session_.clear();
    // Keys still on their way belong to the session gone.
    keys_in_flight_.clear();
    keys_unanswered_ = 0;
    key_failure_.reset();
    key_timed_out_ = false;
}

void RemoteDesktop::check_keys() {
    if (keys_in_flight_.empty()) return;
    bool overdue = keys_unanswered_ > 0 && clock_.monotonic() >= keys_deadline_;
    if (!key_failure_ && !overdue) {
        if (keys_unanswered_ == 0) keys_in_flight_.clear();
        return;
    }
    // A key the portal failed: the desktop ended the session, and the next paste asks again. One
    // it never returned: it stopped answering, as a request that times out.
    bool no_answer = overdue || key_timed_out_;
    std::optional<Error> error = key_failure_ ? std::move(key_failure_) : Error(Text(texts::kPortalNoAnswer));
    drop_session();
    consent_ = no_answer ? PasteConsent::NoAnswer : PasteConsent::NotAsked;
    last_error_ = std::move(error);
}

Result<> RemoteDesktop::send_keysym(std::int32_t keysym, std::uint32_t state) {
    auto call = bus_->method(kRemoteDesktopInterface, "NotifyKeyboardKeysym");
    if (!call) return fail(call.error());
    if (auto built = appended(sd_bus_message_append(call->get(), "oa{sv}iu", session_.c_str(), 0, keysym, state),
                              "NotifyKeyboardKeysym");
        !built)
        return fail(built.error());
    if (keys_in_flight_.empty()) keys_deadline_ = clock_.monotonic() + kKeyTimeout;
    auto sent = bus_->send_call(std::move(*call), kNoReplyLimit, &on_key_reply_);
    if (!sent) return fail(sent.error());
    keys_in_flight_.push_back(std::move(*sent));
    ++keys_unanswered_;
    return {};
}

Result<> RemoteDesktop::type_paste(bool shift) {
    PasteConsent now = consent();
    if (now == PasteConsent::NotAsked) {
        bool restoring = persists() && tokens_.load && tokens_.load().value_or(std::string()).size() > 0;
        ask();
        // A stored grant comes back without a dialog, within a moment.
        auto until = std::chrono::steady_clock::now() + kRestoreWait;
        while (restoring && consent_ == PasteConsent::Asking && std::chrono::steady_clock::now() < until) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (!bus_->wait(left)) break;
            advance();
        }
        now = consent_;
    }
    switch (now) {
        case PasteConsent::Granted: break;
        case PasteConsent::NotAsked:
        case PasteConsent::Asking: return fail(texts::kAskingToType);
        case PasteConsent::Refused: return fail(texts::kTypingRefused);
        case PasteConsent::NoAnswer: return fail(texts::kPortalNoAnswer);
        case PasteConsent::Unavailable: return fail(texts::kNoKeyboardPortal);
    }
    std::array<std::int32_t, 3> chord{kKeysymControlL, kKeysymShiftL, kKeysymV};
    std::array<std::int32_t, 3> keys{};
    std::size_t count = 0;
    for (std::int32_t key : chord)
        if (key != kKeysymShiftL || shift) keys[count++] = key;
    std::size_t pressed = 0;
    Result<> outcome;
    for (; pressed < count; ++pressed)
        if (outcome = send_keysym(keys[pressed], kKeyPressed); !outcome) break;
    // Whatever went down comes up again, so no modifier stays held in the desktop.
    while (pressed > 0) {
        --pressed;
        auto released = send_keysym(keys[pressed], kKeyReleased);
        if (outcome && !released) outcome = std::move(released);
    }
    if (!outcome) {
        // Keys that could not even be sent: the next paste asks again.
        consent_ = PasteConsent::NotAsked;
        drop_session();
    }
    return outcome;
}

}  // namespace quill::platform::portal
