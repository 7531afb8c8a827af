#pragma once

#include "core/error.h"

namespace quill::app {

// The getting-started guide as the controller drives it; its own steps, timer and
// buttons (codes 18, 29, 30, 31) belong to the guide.
class GuideWindow {
public:
    virtual ~GuideWindow() = default;

    virtual bool is_open() const = 0;
    // Opens the guide, or brings it to the front when it is open. Reading its stored
    // progress can fail.
    virtual Result<> show() = 0;
    // Stores the progress reached and closes the window.
    virtual Result<> finish() = 0;
    // Takes the window off the screen without finishing (while the settings window runs).
    virtual void hide() = 0;
    // After a relaunch for the paste permission: a guide open at its first step stores
    // the progress "auto-paste available" and moves on to the paste step.
    virtual Result<> continue_after_paste_grant() = 0;
    // The shortcut's registration changed; the steps text names it or the menu.
    virtual void shortcut_changed() = 0;
};

}  // namespace quill::app
