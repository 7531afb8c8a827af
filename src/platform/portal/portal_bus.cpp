#include "platform/portal/portal_bus.h"

#include <systemd/sd-bus.h>

#include <cstring>

#include "platform/portal/portal_texts.h"

namespace quill::platform::portal {
namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

std::uint64_t usec(std::chrono::milliseconds limit) {
    if (limit == kNoReplyLimit) return UINT64_MAX;
    return static_cast<std::uint64_t>(limit.count() < 0 ? 0 : limit.count()) * 1000u;
}

// Skips one value of any type.
int skip_value(sd_bus_message* message) { return sd_bus_message_skip(message, nullptr); }

// a(sa{sv}): the shortcuts of BindShortcuts' and ListShortcuts' answers.
int read_shortcuts(sd_bus_message* message, std::vector<BoundShortcut>& out) {
    int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "(sa{sv})");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(message, SD_BUS_TYPE_STRUCT, "sa{sv}")) > 0) {
        const char* id = nullptr;
        if ((r = sd_bus_message_read(message, "s", &id)) < 0) return r;
        BoundShortcut shortcut;
        shortcut.id = id;
        auto details = read_results(message);
        if (!details) return -EBADMSG;
        if (auto found = details->strings.find("description"); found != details->strings.end())
            shortcut.description = found->second;
        if (auto found = details->strings.find("trigger_description"); found != details->strings.end())
            shortcut.trigger_description = found->second;
        out.push_back(std::move(shortcut));
        if ((r = sd_bus_message_exit_container(message)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(message);
}

int on_response(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* answer = static_cast<std::optional<PortalAnswer>*>(userdata);
    if (answer->has_value()) return 0;
    auto read = read_response(message);
    // A Response this program cannot read counts as the portal's failure, not as silence.
    *answer = read ? std::move(*read) : PortalAnswer{2, {}};
    return 0;
}

int on_signal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* handler = static_cast<PortalBus::SignalHandler*>(userdata);
    if (handler != nullptr && *handler) (*handler)(message);
    return 0;
}

}  // namespace

void SdBusUnref::operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
void SdBusMessageUnref::operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
void SdBusSlotUnref::operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }

Error bus_error(int code, std::string_view what) {
    return Error(Text(texts::kPortalUnreachable), Error::os(code < 0 ? -code : code, what));
}

Result<PortalResults> read_results(sd_bus_message* message) {
    PortalResults results;
    int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}");
    if (r < 0) return fail(bus_error(r, "a{sv}"));
    while ((r = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(message, "s", &key)) < 0) break;
        std::string name = key;
        char type = 0;
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(message, &type, &contents)) < 0) break;
        if ((r = sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents)) < 0) break;
        if (std::strcmp(contents, "s") == 0 || std::strcmp(contents, "o") == 0) {
            const char* value = nullptr;
            if ((r = sd_bus_message_read_basic(message, contents[0], &value)) < 0) break;
            results.strings[name] = value;
        } else if (std::strcmp(contents, "u") == 0) {
            std::uint32_t value = 0;
            if ((r = sd_bus_message_read_basic(message, 'u', &value)) < 0) break;
            results.numbers[name] = value;
        } else if (std::strcmp(contents, "a(sa{sv})") == 0) {
            if ((r = read_shortcuts(message, results.shortcuts)) < 0) break;
        } else if ((r = skip_value(message)) < 0) {
            break;
        }
        if ((r = sd_bus_message_exit_container(message)) < 0) break;  // the variant
        if ((r = sd_bus_message_exit_container(message)) < 0) break;  // the entry
    }
    if (r < 0) return fail(bus_error(r, "a{sv}"));
    if ((r = sd_bus_message_exit_container(message)) < 0) return fail(bus_error(r, "a{sv}"));
    return results;
}

Result<PortalAnswer> read_response(sd_bus_message* message) {
    PortalAnswer answer;
    if (int r = sd_bus_message_read(message, "u", &answer.response); r < 0) return fail(bus_error(r, "Response"));
    auto results = read_results(message);
    if (!results) return fail(results.error());
    answer.results = std::move(*results);
    return answer;
}

PortalBus::PortalBus(sd_bus* bus) : bus_(bus) {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) >= 0 && unique != nullptr) {
        std::string name = unique[0] == ':' ? unique + 1 : unique;
        for (char& c : name)
            if (c == '.') c = '_';
        sender_ = std::move(name);
    }
}

PortalBus::~PortalBus() = default;

Result<std::unique_ptr<PortalBus>> PortalBus::open() {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) return fail(bus_error(r, "session bus"));
    // The unique name comes with the Hello reply.
    const char* unique = nullptr;
    if ((r = sd_bus_get_unique_name(bus, &unique)) < 0) {
        sd_bus_flush_close_unref(bus);
        return fail(bus_error(r, "session bus"));
    }
    // A program outside a sandbox names itself before its first portal call (xdg-desktop-portal
    // 1.19 and later), so KDE and GNOME know which desktop entry asks; older portals lack the
    // call, and then find the id from the program's systemd scope, if they can.
    // Nothing waits for its return (a portal being started, or hung, would hold the caller): it
    // goes out ahead of every later call of this connection, which is all that matters.
    sd_bus_call_method_async(bus, nullptr, kPortalService, kPortalPath, "org.freedesktop.host.portal.Registry",
                             "Register", nullptr, nullptr, "sa{sv}", kPortalAppId, 0);
    return std::unique_ptr<PortalBus>(new PortalBus(bus));
}

std::optional<std::uint32_t> PortalBus::property_u32(const char* interface, const char* name) {
    MessagePtr reply;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus_.get(), &call, kPortalService, kPortalPath,
                                           "org.freedesktop.DBus.Properties", "Get");
    MessagePtr owned(call);
    if (r >= 0) r = sd_bus_message_append(call, "ss", interface, name);
    sd_bus_message* answer = nullptr;
    if (r >= 0) r = sd_bus_call(bus_.get(), call, usec(kMethodTimeout), &error, &answer);
    reply.reset(answer);
    sd_bus_error_free(&error);
    if (r < 0) return std::nullopt;
    std::uint32_t value = 0;
    if (sd_bus_message_read(answer, "v", "u", &value) < 0) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> PortalBus::version(const char* interface) { return property_u32(interface, "version"); }

std::string PortalBus::token(std::string_view prefix) {
    return std::string(prefix) + std::to_string(++next_token_);
}

std::string PortalBus::request_path(std::string_view token) const {
    return std::string(kPortalPath) + "/request/" + sender_ + "/" + std::string(token);
}

std::string PortalBus::session_path(std::string_view token) const {
    return std::string(kPortalPath) + "/session/" + sender_ + "/" + std::string(token);
}

Result<MessagePtr> PortalBus::method(const char* interface, const char* member) {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus_.get(), &call, kPortalService, kPortalPath, interface, member);
    if (r < 0) return fail(bus_error(r, member));
    return MessagePtr(call);
}

Result<std::unique_ptr<PortalRequest>> PortalBus::send_request(MessagePtr call, std::string_view handle_token,
                                                               std::chrono::milliseconds reply_timeout) {
    auto request = std::make_unique<PortalRequest>();
    request->path_ = request_path(handle_token);
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_match_signal(bus_.get(), &slot, kPortalService, request->path_.c_str(), kRequestInterface,
                                "Response", on_response, &request->answer_);
    if (r < 0) return fail(bus_error(r, "Response"));
    request->matches_.emplace_back(slot);
    // The call's return: the request's handle, or the portal's refusal.
    auto on_reply = [](sd_bus_message* message, void* userdata, sd_bus_error*) -> int {
        auto* asked = static_cast<PortalRequest*>(userdata);
        if (sd_bus_message_is_method_error(message, nullptr)) {
            if (!asked->answer_) asked->answer_ = PortalAnswer{kResponseOther, {}};
            return 0;
        }
        const char* handle = nullptr;
        if (sd_bus_message_read(message, "o", &handle) < 0 || handle == nullptr) {
            if (!asked->answer_) asked->answer_ = PortalAnswer{kResponseOther, {}};
            return 0;
        }
        // Portals before 0.9 made up their own path: watch that one too.
        if (asked->path_ != handle) {
            asked->path_ = handle;
            sd_bus_slot* own = nullptr;
            if (sd_bus_match_signal_async(sd_bus_message_get_bus(message), &own, kPortalService, handle,
                                          kRequestInterface, "Response", on_response, nullptr, &asked->answer_) >= 0)
                asked->matches_.emplace_back(own);
            else if (!asked->answer_)
                asked->answer_ = PortalAnswer{kResponseOther, {}};
        }
        return 0;
    };
    slot = nullptr;
    r = sd_bus_call_async(bus_.get(), &slot, call.get(), on_reply, request.get(), usec(reply_timeout));
    if (r < 0) return fail(bus_error(r, sd_bus_message_get_member(call.get())));
    request->reply_.reset(slot);
    sd_bus_flush(bus_.get());
    return request;
}

Result<SlotPtr> PortalBus::send_call(MessagePtr call, std::chrono::milliseconds reply_timeout, ReplyHandler* handler) {
    auto on_reply = [](sd_bus_message* message, void* userdata, sd_bus_error*) -> int {
        auto* told = static_cast<ReplyHandler*>(userdata);
        if (told != nullptr && *told) (*told)(message);
        return 0;
    };
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_call_async(bus_.get(), &slot, call.get(), on_reply, handler, usec(reply_timeout));
    if (r < 0) return fail(bus_error(r, sd_bus_message_get_member(call.get())));
    SlotPtr owned(slot);
    sd_bus_flush(bus_.get());
    return owned;
}

void PortalBus::close(const std::string& path, const char* interface) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus_.get(), &call, kPortalService, path.c_str(), interface, "Close") < 0) return;
    MessagePtr owned(call);
    // Nobody waits for this one.
    sd_bus_message_set_expect_reply(call, 0);
    sd_bus_send(bus_.get(), call, nullptr);
    sd_bus_flush(bus_.get());
}

Result<SlotPtr> PortalBus::watch(const std::string& path, const char* interface, const char* member,
                                 SignalHandler* handler) {
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_match_signal(bus_.get(), &slot, kPortalService, path.c_str(), interface, member, on_signal, handler);
    if (r < 0) return fail(bus_error(r, member));
    return SlotPtr(slot);
}

namespace {

// Handles every message there is; 1 when there was one, 0 when none, negative when lost.
int drain(sd_bus* bus) {
    int handled = 0;
    for (;;) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0) return r;
        if (r == 0) return handled;
        handled = 1;
    }
}

}  // namespace

bool PortalBus::process() { return drain(bus_.get()) >= 0; }

bool PortalBus::wait(std::chrono::milliseconds limit) {
    // A synchronous call may have read an answer already: handle it before waiting for more.
    int handled = drain(bus_.get());
    if (handled != 0) return handled > 0;
    if (sd_bus_wait(bus_.get(), usec(limit)) < 0) return false;
    return process();
}

int PortalBus::descriptor() const { return sd_bus_get_fd(bus_.get()); }

}  // namespace quill::platform::portal
