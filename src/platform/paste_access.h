#pragma once

namespace quill::platform {

// Whether this process may post synthetic keyboard events to other applications.
class PasteAccess {
public:
    virtual ~PasteAccess() = default;
    virtual bool may_post_events() = 0;
};

}  // namespace quill::platform
