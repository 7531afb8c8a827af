#pragma once

#include "core/error.h"
#include "shortcut/binding.h"

namespace quill::settings {

// The controller's global shortcut as the save sees it. A new binding is registered while
// the old one still is, so a refused binding leaves the old one working.
class ShortcutAdoption {
public:
    virtual ~ShortcutAdoption() = default;
    virtual shortcut::ShortcutBinding binding_in_force() const = 0;
    // Registers the new binding beside the old one, creating the desktop's hot-key service
    // first when its creation failed at start-up. Fails with the message the user sees.
    virtual Result<> register_new(const shortcut::ShortcutBinding& binding) = 0;
    // The save failed after the new binding was registered: let it go again.
    virtual void release_new() = 0;
    // The save is committed: release the old binding if it was registered, make the new one
    // the binding in force, mark it registered and stop retrying.
    virtual void adopt_new() = 0;
};

}  // namespace quill::settings
