/*
 * Answers whether the clipboard can be read from a public flag, which a test may flip between
 * calls.
 */
#pragma once

#include "platform/clipboard_access.h"

namespace quill::platform::fake {

class FakeClipboardAccess final : public ClipboardAccess {
public:
    explicit FakeClipboardAccess(bool readable) : readable(readable) {}
    bool can_read_clipboard() override { return readable; }
    bool readable;
};

}  // namespace quill::platform::fake
