#pragma once

#include "platform/paste_access.h"

namespace quill::platform::x11 {

// On X11, posting keys to other clients needs the XTest extension on $DISPLAY.
class XTestPasteAccess final : public PasteAccess {
public:
    bool may_post_events() override;
};

}  // namespace quill::platform::x11
