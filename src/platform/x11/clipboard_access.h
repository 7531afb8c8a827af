#pragma once

#include "platform/clipboard_access.h"

namespace quill::platform::x11 {

// Any X client may read the clipboard: what counts is reaching the display in $DISPLAY.
class X11ClipboardAccess final : public ClipboardAccess {
public:
    bool can_read_clipboard() override;
};

}  // namespace quill::platform::x11
