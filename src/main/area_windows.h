#pragma once

#include <memory>

#include "app/controller.h"
#include "platform/paste_access.h"
#include "platform/user_defaults.h"
#include "app/qt/session.h"

namespace quill::main {

// The settings window, the getting-started guide and the history panel over the running
// controller, with the desktop services they ask. They claim their codes; what is returned
// keeps them alive.
std::shared_ptr<void> open_area_windows(app::Controller& controller, app::qt::DesktopSession& session,
                                        app::AttachedWindows& windows, platform::PasteAccess& paste_access,
                                        const platform::UserDefaults* defaults);

}  // namespace quill::main
