#pragma once

#include <memory>

#include "core/error.h"
#include "platform/paste_access.h"
#include "platform/user_defaults.h"
#include "platform/windows.h"

// The ways this session offers to type Ctrl+V into another application, picked per paste by the
// target: XTest for an X11 window, the compositor's virtual keyboard for a Wayland window where
// it is offered (wlroots), else the desktop portal's RemoteDesktop (GNOME, KDE Plasma).
namespace quill::platform::desktop {

// Where the RemoteDesktop portal's restore token is kept between runs (defaults.ini).
inline constexpr const char* kRemoteDesktopTokenKey = "QuillstackRemoteDesktopToken";

class SessionPaste;

// The access of the way most targets of this session take (the portal's consent on GNOME and
// KDE), shared with the posters made from it.
std::unique_ptr<PasteAccess> open_session_paste(UserDefaults* defaults);
// A poster that picks its way by the target; XTest alone for an access that is not the session's.
std::unique_ptr<KeyPoster> open_session_poster(PasteAccess& access);

// The X11 window manager's view in a Wayland session without a toplevel list (GNOME, KDE
// Plasma): a Wayland window in front shows as none, which it says through sees_every_window().
std::unique_ptr<WindowSystem> through_xwayland(std::unique_ptr<WindowSystem> x11_windows);

}  // namespace quill::platform::desktop
