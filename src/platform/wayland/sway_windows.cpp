#include "platform/wayland/sway_windows.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/wayland/sway_ipc.h"

namespace quill::platform::wayland {

SwayWindowSystem::SwayWindowSystem(std::unique_ptr<WindowSystem> windows, std::string socket)
    : windows_(std::move(windows)), socket_(std::move(socket)) {}

// A sway that cannot be reached or does not answer leaves the toolkit's screen and sway's own
// placement: the panel still opens, in the middle.
std::optional<ScreenFrame> SwayWindowSystem::work_area() {
    auto ipc = SwayIpc::connect(socket_);
    if (!ipc) return std::nullopt;
    auto workspaces = ipc->request(SwayMessage::GetWorkspaces);
    if (!workspaces) return std::nullopt;
    return focused_work_area(*workspaces);
}

Placing SwayWindowSystem::place(const OwnWindow& window, const ScreenFrame& frame) {
    if (window.kind == OwnWindow::Kind::Other) return Placing::Done;
    auto ipc = SwayIpc::connect(socket_);
    if (!ipc) return Placing::Done;
    auto tree = ipc->request(SwayMessage::GetTree);
    if (!tree) return Placing::Done;
    auto container = find_own_container(*tree, ::getpid(), window);
    if (!container) return Placing::NotYet;
    (void)ipc->run_command(move_command(*container, frame));
    return Placing::Done;
}

}  // namespace quill::platform::wayland
