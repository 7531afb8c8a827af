#pragma once

#include <memory>
#include <string>

#include "platform/windows.h"

namespace quill::platform::x11 {

// The EWMH window manager's account of the windows: _NET_ACTIVE_WINDOW, read and asked for.
// Holds its own connection, made on first use and again after it breaks; main thread only.
class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(std::string display = {});
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    std::optional<AppWindow> active_window() override;
    bool is_alive(const AppWindow& window) override;
    Result<> activate(const AppWindow& window) override;
    bool compositing() override;
    void keep_off_taskbar(std::uint64_t window) override;

private:
    struct State;
    State* connect();

    std::string display_;
    std::unique_ptr<State> state_;
};

}  // namespace quill::platform::x11
