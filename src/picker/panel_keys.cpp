/*
 * Maps a key press to an action code, or to nothing when the panel has no action for it. Keys that
 * also edit text depend on whether the search field is empty.
 */
#include "picker/panel_keys.h"

namespace quill::picker {

std::optional<app::ActionCode> panel_key_action(const KeyPress& press, bool search_field_empty) {
    using namespace app::action;
    // Each case here returns, so a Ctrl press never reaches the plain keys below: Ctrl+Return
    // gives nothing.
    if (press.ctrl) {
        switch (press.key) {
            case PanelKey::F: return kFocusSearch;
            case PanelKey::C:
                if (search_field_empty) return kCopy;
                return std::nullopt;
            case PanelKey::Digit:
                // Digit 1 gives kFirstQuickPick itself and 9 gives the code 8 above it; 0 is
                // refused.
                if (press.digit >= 1 && press.digit <= 9) return kFirstQuickPick + press.digit - 1;
                return std::nullopt;
            case PanelKey::O:
                // Extra modifiers rule out this shortcut, whereas Ctrl+Shift+F still focuses the
                // search.
                if (!press.shift && !press.super && !press.alt) return kOpenClip;
                return std::nullopt;
            case PanelKey::Comma: return kSettings;
            case PanelKey::Backspace: return kDeleteClip;
            default: return std::nullopt;
        }
    }
    switch (press.key) {
        case PanelKey::Return:
        case PanelKey::KeypadEnter: return press.shift ? kPastePlainText : kPaste;
        case PanelKey::Space:
            if (search_field_empty) return kPreview;
            return std::nullopt;
        case PanelKey::Escape: return kClosePanel;
        case PanelKey::Left:
            // Alt selects cards even while the field holds text.
            if (search_field_empty || press.alt) return kSelectPrevious;
            return std::nullopt;
        case PanelKey::Right:
            if (search_field_empty || press.alt) return kSelectNext;
            return std::nullopt;
        case PanelKey::Down: return kSelectNext;
        case PanelKey::Up: return kSelectPrevious;
        default: return std::nullopt;
    }
}

}  // namespace quill::picker
