#pragma once

#include "platform/clipboard_access.h"

namespace quill::platform::x11 {

// Whether the X server in $DISPLAY accepts a connection.
bool display_reachable();

// Any X client may read the clipboard: what counts is reaching the display in $DISPLAY.
class X11ClipboardAccess final : public ClipboardAccess {
public:
    bool can_read_clipboard() override;
};

}  // namespace quill::platform::x11
