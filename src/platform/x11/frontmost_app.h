#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/pasteboard.h"
#include "platform/xdg/desktop_entries.h"

namespace quill::platform::x11 {

// The active window by EWMH (_NET_ACTIVE_WINDOW), named through its WM_CLASS and the
// matching desktop entry. Holds its own connection, made on first use and again after
// it breaks.
class X11Workspace final : public Workspace {
public:
    explicit X11Workspace(std::string display = {});
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    std::optional<FrontmostApp> frontmost_app() override;

private:
    struct Connection;
    bool connect();

    std::string display_;
    std::unique_ptr<Connection> connection_;
    xdg::DesktopEntries entries_;
};

}  // namespace quill::platform::x11
