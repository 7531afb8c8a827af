#pragma once

#include <memory>
#include <string>

#include "platform/windows.h"

namespace quill::platform::wayland {

// The window system of a sway session, which floats a fixed-size window in the middle of the
// output whatever position it asks for: our own windows are moved into place over sway's IPC
// socket, and the screen to place them on is the focused output. Everything else is the
// window system it wraps.
class SwayWindowSystem final : public WindowSystem {
public:
    // `socket` is SWAYSOCK.
    SwayWindowSystem(std::unique_ptr<WindowSystem> windows, std::string socket);

    std::optional<AppWindow> active_window() override { return windows_->active_window(); }
    bool is_alive(const AppWindow& window) override { return windows_->is_alive(window); }
    Result<> activate(const AppWindow& window) override { return windows_->activate(window); }
    bool sees_every_window() override { return windows_->sees_every_window(); }
    bool compositing() override { return windows_->compositing(); }
    void keep_off_taskbar(std::uint64_t window) override { windows_->keep_off_taskbar(window); }

    std::optional<ScreenFrame> work_area() override;
    Placing place(const OwnWindow& window, const ScreenFrame& frame) override;

private:
    std::unique_ptr<WindowSystem> windows_;
    std::string socket_;
};

}  // namespace quill::platform::wayland
