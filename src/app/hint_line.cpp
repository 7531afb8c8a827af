/*
 * Tests the conditions in a fixed order, so paused recording hides a denied clipboard or a missing
 * shortcut, and the plain key hints appear only when no condition applies.
 */
#include "app/hint_line.h"

#include "app/linux_texts.h"

namespace quill::app {

TextPair hint_line(const HintConditions& conditions) {
    if (conditions.recording_paused) return linux_text::kHintPaused;
    if (conditions.clipboard_denied) return linux_text::kHintClipboardDenied;
    if (!conditions.shortcut_registered) return linux_text::kHintShortcutUnavailable;
    if (conditions.copy_only) return linux_text::kHintCopyOnly;
    if (!conditions.may_post_events) return linux_text::kHintNoAutoPaste;
    return linux_text::kHintKeys;
}

}  // namespace quill::app
