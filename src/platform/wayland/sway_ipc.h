#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/error.h"
#include "core/file_descriptor.h"
#include "platform/windows.h"

namespace quill::platform::wayland {

// The requests of sway's IPC that we send.
enum class SwayMessage : std::uint32_t {
    RunCommand = 0,
    GetWorkspaces = 1,
    GetOutputs = 3,
    GetTree = 4,
};

// A request as i3's IPC frames it, which sway keeps: "i3-ipc", the payload's length and the
// message type as 32-bit integers in native byte order, then the payload.
std::string sway_frame(SwayMessage type, std::string_view payload);

// A connection to sway's IPC socket (SWAYSOCK), used from the main thread: every request waits
// at most the connection's timeout in all, so a hung sway holds the panel up no longer.
class SwayIpc {
public:
    static constexpr std::chrono::milliseconds kTimeout{250};

    static Result<SwayIpc> connect(const std::string& path, std::chrono::milliseconds timeout = kTimeout);
    // Over a socket already connected (one end of a socketpair in tests); takes it over.
    SwayIpc(FileDescriptor socket, std::chrono::milliseconds timeout);

    // One request and its JSON reply.
    Result<nlohmann::json> request(SwayMessage type, std::string_view payload = {});
    // RUN_COMMAND: an error with sway's own words when any of the commands failed.
    Result<> run_command(std::string_view command);

private:
    FileDescriptor socket_;
    std::chrono::milliseconds timeout_;
};

// The container of one of our windows (process `pid`) in a GET_TREE reply: an Xwayland window by
// its X11 id, a Wayland one by its title, the newest if several match.
std::optional<std::int64_t> find_own_container(const nlohmann::json& tree, std::int64_t pid, const OwnWindow& window);

// The focused workspace's rectangle in a GET_WORKSPACES reply: its output less the bars and
// panels that reserve room, in layout coordinates.
std::optional<ScreenFrame> focused_work_area(const nlohmann::json& workspaces);

// The command that moves a container to `frame`'s corner, in layout coordinates.
std::string move_command(std::int64_t container, const ScreenFrame& frame);

}  // namespace quill::platform::wayland
