#pragma once

#include "core/text.h"

namespace quill::app {

struct HintConditions {
    bool recording_paused = false;
    bool clipboard_denied = false;
    bool shortcut_registered = true;
    bool copy_only = false;
    bool may_post_events = true;
};

// The status line's text when no status text is on show; the first rule that holds picks it.
TextPair hint_line(const HintConditions& conditions);

}  // namespace quill::app
