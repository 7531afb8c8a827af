#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clipboard_reader.h"
#include "platform/xdg/desktop_entries.h"

namespace quill::platform::x11 {

// The active window by EWMH (_NET_ACTIVE_WINDOW), named through its WM_CLASS and the
// matching desktop entry. Holds its own connection, made on first use and again after
// it breaks.
class X11WindowTracker final : public WindowTracker {
public:
    explicit X11WindowTracker(std::string display = {});
    ~X11WindowTracker() override;
    X11WindowTracker(const X11WindowTracker&) = delete;
    X11WindowTracker& operator=(const X11WindowTracker&) = delete;

    std::optional<FrontApp> front_app() override;

private:
    struct Connection;
    bool connect();

    std::string display_;
    std::unique_ptr<Connection> connection_;
    xdg::DesktopEntries entries_;
};

}  // namespace quill::platform::x11
