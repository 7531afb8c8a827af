/*
 * Answers whether events may be posted from a public flag, which a test may flip between calls.
 */
#pragma once

#include "platform/paste_access.h"

namespace quill::platform::fake {

class FakePasteAccess final : public PasteAccess {
public:
    explicit FakePasteAccess(bool allowed) : allowed(allowed) {}
    bool may_post_events() override { return allowed; }
    bool allowed;
};

}  // namespace quill::platform::fake
