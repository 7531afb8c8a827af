/*
 * Turns one key press into the command it stands for, or into nothing, which leaves the key to the
 * search field. The answer depends only on the press and on whether the field is empty; no state
 * is kept between calls. Presses with Ctrl are settled in a first switch and all others in a
 * second. Several keys that a text field uses itself are taken only under a condition, such as an
 * empty field.
 */
#include "panel/panel_keys.h"

namespace quill::panel {

std::optional<KeyCommand> panel_key_command(const KeyPress& press, bool search_field_empty) {
    using enum PanelCommand;
    // Every case in here returns, so a key held with Ctrl never reaches the second switch:
    // Ctrl+Left gives nothing even when the field is empty.
    if (press.ctrl) {
        switch (press.key) {
            case PanelKey::F: return KeyCommand{FocusSearch};
            case PanelKey::C:
                if (search_field_empty) return KeyCommand{CopyClip};
                return std::nullopt;
            case PanelKey::Digit:
                // Cards count from 0: Ctrl+1 picks card 0 and Ctrl+9 card 8. A digit left at its
                // default of 0 gives no command instead of card -1.
                if (press.digit >= 1 && press.digit <= 9) return KeyCommand{QuickPick, press.digit - 1};
                return std::nullopt;
            case PanelKey::O:
                if (!press.shift && !press.super && !press.alt) return KeyCommand{OpenClip};
                return std::nullopt;
            case PanelKey::Comma: return KeyCommand{Settings};
            // With text, the field deletes its last word, as every Linux text field does.
            case PanelKey::Backspace:
                if (search_field_empty) return KeyCommand{DeleteClip};
                return std::nullopt;
            default: return std::nullopt;
        }
    }
    switch (press.key) {
        case PanelKey::Return:
        case PanelKey::KeypadEnter: return KeyCommand{press.shift ? PastePlainText : Paste};
        case PanelKey::Space:
            if (search_field_empty) return KeyCommand{Preview};
            return std::nullopt;
        case PanelKey::Escape: return KeyCommand{ClosePanel};
        case PanelKey::Left:
            // With Alt the arrow moves the selection even while the field holds text; a plain Left
            // is then left to the caret.
            if (search_field_empty || press.alt) return KeyCommand{SelectPrevious};
            return std::nullopt;
        case PanelKey::Right:
            if (search_field_empty || press.alt) return KeyCommand{SelectNext};
            return std::nullopt;
        case PanelKey::Down: return KeyCommand{SelectNext};
        case PanelKey::Up: return KeyCommand{SelectPrevious};
        case PanelKey::Home:
            if (search_field_empty || press.alt) return KeyCommand{SelectFirst};
            return std::nullopt;
        case PanelKey::End:
            if (search_field_empty || press.alt) return KeyCommand{SelectLast};
            return std::nullopt;
        case PanelKey::Menu: return KeyCommand{ClipActions};
        case PanelKey::F10:
            if (press.shift) return KeyCommand{ClipActions};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace quill::panel
