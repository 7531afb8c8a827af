#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

// The desktop portal (xdg-desktop-portal) on the session bus, through sd-bus so that no Qt is
// needed. A portal call returns a Request object at once; its answer comes later as the
// Request's Response signal, which this connection reads when asked to, without blocking.
namespace quill::platform::portal {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// The desktop-entry id the portal knows this program by.
inline constexpr const char* kPortalAppId = "app.quillstack.Quillstack";

// A method return comes at once from a working portal; the user's answer comes later.
inline constexpr std::chrono::milliseconds kMethodTimeout{3000};
// No limit of sd-bus's own on a call's return: the caller's clock gives up on it by dropping it.
inline constexpr std::chrono::milliseconds kNoReplyLimit = std::chrono::milliseconds::max();

// Response codes of a Request.
inline constexpr std::uint32_t kResponseSuccess = 0;
inline constexpr std::uint32_t kResponseCancelled = 1;
inline constexpr std::uint32_t kResponseOther = 2;

struct BoundShortcut {
    std::string id;
    std::string description;
    std::string trigger_description;
};

// The results of a Response that this program reads; other entries are skipped.
struct PortalResults {
    std::map<std::string, std::string, std::less<>> strings;  // s and o values
    std::map<std::string, std::uint32_t, std::less<>> numbers;
    std::vector<BoundShortcut> shortcuts;
};

struct PortalAnswer {
    std::uint32_t response = 0;
    PortalResults results;
};

struct SdBusUnref {
    void operator()(sd_bus* bus) const;
};
struct SdBusMessageUnref {
    void operator()(sd_bus_message* message) const;
};
struct SdBusSlotUnref {
    void operator()(sd_bus_slot* slot) const;
};
using MessagePtr = std::unique_ptr<sd_bus_message, SdBusMessageUnref>;
using SlotPtr = std::unique_ptr<sd_bus_slot, SdBusSlotUnref>;

// One request under way: its answer once the Response signal has been read.
class PortalRequest {
public:
    PortalRequest() = default;
    PortalRequest(const PortalRequest&) = delete;
    PortalRequest& operator=(const PortalRequest&) = delete;

    const std::optional<PortalAnswer>& answer() const { return answer_; }
    const std::string& path() const { return path_; }

private:
    friend class PortalBus;
    std::string path_;
    std::vector<SlotPtr> matches_;
    SlotPtr reply_;
    std::optional<PortalAnswer> answer_;
};

class PortalBus {
public:
    // The session bus of DBUS_SESSION_BUS_ADDRESS (or the user's own).
    static Result<std::unique_ptr<PortalBus>> open();
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // Whether the portal answers for `interface` at all, and its "version" property.
    std::optional<std::uint32_t> version(const char* interface);
    std::optional<std::uint32_t> property_u32(const char* interface, const char* name);

    // A token no other request or session of this connection uses.
    std::string token(std::string_view prefix);
    // Where the portal puts a request or session made with `token`: the documented path
    // built from this connection's unique name.
    std::string request_path(std::string_view token) const;
    std::string session_path(std::string_view token) const;

    // A method call to the portal, to append arguments to.
    Result<MessagePtr> method(const char* interface, const char* member);
    // Sends a call whose options carry `handle_token`, watching for its Response first so none is
    // missed, and returns without waiting for the call's own return either (a portal may be slow
    // to start, or hung): a call the portal refuses, or does not return within `reply_timeout`,
    // is answered as "ended some other way" (2).
    Result<std::unique_ptr<PortalRequest>> send_request(MessagePtr call, std::string_view handle_token,
                                                        std::chrono::milliseconds reply_timeout);
    // A call whose return is handed to `handler` as it is read (an error of sd-bus's own once
    // `reply_timeout` passes); nothing waits. Dropping the slot forgets the call.
    using ReplyHandler = std::function<void(sd_bus_message*)>;
    Result<SlotPtr> send_call(MessagePtr call, std::chrono::milliseconds reply_timeout, ReplyHandler* handler);
    // Asks the portal to drop a request or a session ("org.freedesktop.portal.Request" or
    // "…Session" Close); nothing is waited for.
    void close(const std::string& path, const char* interface);

    // A signal of the portal object, or of a session, handed to `handler` as it is read.
    using SignalHandler = std::function<void(sd_bus_message*)>;
    Result<SlotPtr> watch(const std::string& path, const char* interface, const char* member, SignalHandler* handler);

    // Handles what has arrived, without waiting. False once the connection is lost.
    bool process();
    // Waits until something arrives or `limit` passes, then handles it.
    bool wait(std::chrono::milliseconds limit);
    // The descriptor to watch from a main loop.
    int descriptor() const;

private:
    explicit PortalBus(sd_bus* bus);

    std::unique_ptr<sd_bus, SdBusUnref> bus_;
    std::string sender_;  // the unique name with ':' dropped and '.' as '_'
    std::uint64_t next_token_ = 0;
};

// Readers of the values inside a message, positioned where the value starts.
Result<PortalAnswer> read_response(sd_bus_message* message);
Result<PortalResults> read_results(sd_bus_message* message);

Error bus_error(int code, std::string_view what);

}  // namespace quill::platform::portal
