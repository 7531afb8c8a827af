/*
 * Talks to sway over a non-blocking Unix socket and picks window placement data out of its JSON
 * replies. A request is framed, sent and answered before the call returns, and the socket helpers
 * try the system call first, polling only when it would block. The functions that take parsed JSON
 * need no connection: a container id found in the tree goes into the move command, which is then
 * sent like any other request. Socket and protocol failures come back as errors, while a JSON
 * field that is missing or of the wrong type gives false or an empty optional.
 */
#include "platform/wayland/sway_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/wayland/sway_texts.h"

namespace quill::platform::wayland {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kMagic = "i3-ipc";
// 6 bytes of magic and two 4-byte integers: 14 bytes.
constexpr std::size_t kHeaderSize = kMagic.size() + 2 * sizeof(std::uint32_t);
// A tree of thousands of windows is a few MiB; a length past this is not a reply.
constexpr std::uint32_t kMaxReply = 64u << 20;

// Waits for the socket until the deadline; false when it passed first.
Result<bool> wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Rounded up, so that a remaining 0.4 ms becomes a 1 ms poll and does not count as passed.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd poller{fd, events, 0};
        int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
        // Also true for POLLERR or POLLHUP: the caller's next send or recv then gets the actual
        // outcome.
        if (ready > 0) return true;
        if (ready == 0) return false;
        // A signal goes round again with the time left worked out anew, so signals cannot stretch
        // the deadline.
        if (errno != EINTR) return fail(Error::os(errno, "poll"));
    }
}

Result<> send_all(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error here; without it SIGPIPE could end
        // the process.
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(Error::os(errno, "send"));
        auto ready = wait_for(fd, POLLOUT, deadline);
        if (!ready) return fail(ready.error());
        if (!*ready) return fail(texts::kSwayNoAnswer);
    }
    return {};
}

// Fills exactly `size` bytes, however the stream splits them. A size of 0 succeeds without
// touching the socket, as for a reply with an empty body.
Result<> receive_all(int fd, char* into, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        ssize_t got = ::recv(fd, into, size, 0);
        if (got > 0) {
            into += got;
            size -= static_cast<std::size_t>(got);
            continue;
        }
        // End of stream sets no errno, so it has to be told apart before errno is looked at.
        if (got == 0) return fail(texts::kSwayClosed);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(Error::os(errno, "recv"));
        auto ready = wait_for(fd, POLLIN, deadline);
        if (!ready) return fail(ready.error());
        if (!*ready) return fail(texts::kSwayNoAnswer);
    }
    return {};
}

// A JSON boolean that is true; anything else is false (nlohmann's value() throws on another type).
bool is_true(const json& node, const char* key) {
    auto found = node.find(key);
    return found != node.end() && found->is_boolean() && found->get<bool>();
}

std::optional<int> integer(const json& node, const char* key) {
    auto found = node.find(key);
    if (found == node.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<int>();
}

// `x` and `y` may be negative, as for an output left of the origin, but a rectangle without a
// positive width and height is no frame.
std::optional<ScreenFrame> frame_of(const json& rect) {
    if (!rect.is_object()) return std::nullopt;
    auto x = integer(rect, "x"), y = integer(rect, "y"), width = integer(rect, "width"),
         height = integer(rect, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    return ScreenFrame{*x, *y, *width, *height};
}

// The pid alone is not enough, since one process may have several windows; the shell and then the
// X11 id or the exact title settle which one it is.
bool is_ours(const json& node, std::int64_t pid, const OwnWindow& window) {
    auto node_pid = node.find("pid");
    if (node_pid == node.end() || !node_pid->is_number_integer() || node_pid->get<std::int64_t>() != pid) return false;
    auto shell = node.find("shell");
    if (shell == node.end() || !shell->is_string()) return false;
    if (window.kind == OwnWindow::Kind::X11) {
        auto id = node.find("window");
        return *shell == "xwayland" && id != node.end() && id->is_number_unsigned() &&
               id->get<std::uint64_t>() == window.window;
    }
    auto name = node.find("name");
    return window.kind == OwnWindow::Kind::Wayland && *shell == "xdg_shell" && name != node.end() &&
           name->is_string() && *name == window.title;
}

}  // namespace

std::string sway_frame(SwayMessage type, std::string_view payload) {
    std::string frame(kMagic);
    auto length = static_cast<std::uint32_t>(payload.size());
    auto code = static_cast<std::uint32_t>(type);
    // Copied as the bytes lie in memory, which gives the native byte order. A 5-byte payload makes
    // a frame of 14 + 5 = 19 bytes.
    frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    frame.append(reinterpret_cast<const char*>(&code), sizeof code);
    frame.append(payload);
    return frame;
}

Result<SwayIpc> SwayIpc::connect(const std::string& path, std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the zeroed `address` supplies.
    if (path.empty() || path.size() >= sizeof address.sun_path) return fail(Error::os(ENAMETOOLONG, "connect " + path));
    std::memcpy(address.sun_path, path.data(), path.size());
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return fail(Error::os(errno, "socket"));
    // A local socket connects at once or not at all; EAGAIN means its backlog is full.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(Error::os(errno, "connect " + path));
    return SwayIpc(std::move(socket), timeout);
}

SwayIpc::SwayIpc(FileDescriptor socket, std::chrono::milliseconds timeout)
    : socket_(std::move(socket)), timeout_(timeout) {
    // A socket handed in may be blocking, and then send or recv could wait past the deadline
    // without ever reaching the poll.
    int flags = ::fcntl(socket_.get(), F_GETFL);
    if (flags >= 0) ::fcntl(socket_.get(), F_SETFL, flags | O_NONBLOCK);
}

Result<json> SwayIpc::request(SwayMessage type, std::string_view payload) {
    // One deadline for the request, the header and the body: with 250 ms, a send that waited 100
    // leaves 150 for the reply.
    auto deadline = Clock::now() + timeout_;
    if (auto sent = send_all(socket_.get(), sway_frame(type, payload), deadline); !sent) return fail(sent.error());

    char header[kHeaderSize];
    if (auto got = receive_all(socket_.get(), header, sizeof header, deadline); !got) return fail(got.error());
    std::uint32_t length = 0, code = 0;
    // Length sits at offset 6 and type at offset 10; memcpy because neither place need be aligned
    // for an integer.
    std::memcpy(&length, header + kMagic.size(), sizeof length);
    std::memcpy(&code, header + kMagic.size() + sizeof length, sizeof code);
    // Without a subscription every frame is the reply to the request before it, of its type.
    if (std::string_view(header, kMagic.size()) != kMagic || code != static_cast<std::uint32_t>(type) ||
        length > kMaxReply)
        return fail(texts::kSwayMalformed);
    // Allocated only after the length has passed the limit above.
    std::string body(length, '\0');
    if (auto got = receive_all(socket_.get(), body.data(), body.size(), deadline); !got) return fail(got.error());
    // With exceptions off, text that is not JSON gives a discarded value.
    json reply = json::parse(body, nullptr, false);
    if (reply.is_discarded()) return fail(texts::kSwayMalformed);
    return reply;
}

Result<> SwayIpc::run_command(std::string_view command) {
    auto reply = request(SwayMessage::RunCommand, command);
    if (!reply) return fail(reply.error());
    if (!reply->is_array() || reply->empty()) return fail(texts::kSwayMalformed);
    // The reply holds one outcome per command; the first failure ends the loop and is the one
    // reported.
    for (const json& outcome : *reply) {
        if (!outcome.is_object()) return fail(texts::kSwayMalformed);
        if (is_true(outcome, "success")) continue;
        std::string said = outcome.contains("error") && outcome["error"].is_string()
                               ? outcome["error"].get<std::string>()
                               : std::string(command);
        return fail(Error(fill(texts::kSwayRefused, {said})));
    }
    return {};
}

std::optional<std::int64_t> find_own_container(const json& tree, std::int64_t pid, const OwnWindow& window) {
    std::optional<std::int64_t> found;
    // An explicit stack of pointers into `tree`, so deep nesting does not deepen the call stack;
    // `tree` stays unchanged while they are in use.
    std::vector<const json*> todo{&tree};
    while (!todo.empty()) {
        const json* node = todo.back();
        todo.pop_back();
        if (!node->is_object()) continue;
        // The highest id counts as the newest, whatever the visiting order: of matches 12 and 15,
        // 15 is returned.
        if (is_ours(*node, pid, window))
            if (auto id = node->find("id"); id != node->end() && id->is_number_integer())
                if (!found || id->get<std::int64_t>() > *found) found = id->get<std::int64_t>();
        // Floating containers hang in a list of their own, and a search of `nodes` alone would
        // miss them.
        for (const char* children : {"nodes", "floating_nodes"})
            if (auto list = node->find(children); list != node->end() && list->is_array())
                for (const json& child : *list) todo.push_back(&child);
    }
    return found;
}

std::optional<ScreenFrame> focused_work_area(const json& workspaces) {
    if (!workspaces.is_array()) return std::nullopt;
    // The first focused workspace with a `rect` decides, even if that rectangle turns out
    // unusable.
    for (const json& workspace : workspaces)
        if (workspace.is_object() && is_true(workspace, "focused"))
            if (auto rect = workspace.find("rect"); rect != workspace.end()) return frame_of(*rect);
    return std::nullopt;
}

// Only the corner is used, not the size: container 7 and a frame at 100, 40 give "[con_id=7] move
// absolute position 100 px 40 px".
std::string move_command(std::int64_t container, const ScreenFrame& frame) {
    return "[con_id=" + std::to_string(container) + "] move absolute position " + std::to_string(frame.x) + " px " +
           std::to_string(frame.y) + " px";
}

}  // namespace quill::platform::wayland
