#pragma once

#include <functional>
#include <memory>

#include "app/controller.h"

namespace quill::ui {

// The windows of one area of the application (the panel, the settings window, the guide),
// made for the controller they post their events to. The session lets go of an area when
// its event loop ends, while the controller is still there.
class WindowArea {
public:
    virtual ~WindowArea() = default;
    // The windows the area has; the others stay null.
    virtual app::AttachedWindows windows() = 0;
};

using WindowAreaFactory = std::function<std::unique_ptr<WindowArea>(app::Controller& controller)>;

}  // namespace quill::ui
