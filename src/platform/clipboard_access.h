#pragma once

namespace quill::platform {

// Whether the desktop lets this process read the clipboard for the history.
class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    virtual bool can_read_clipboard() = 0;
};

}  // namespace quill::platform
