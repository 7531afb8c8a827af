#pragma once

#include <optional>

// The keys the panel takes before its search field sees them. Ctrl plays the part of the
// command key; Alt is the option key, and Super the control key of that layout.
namespace quill::panel {

enum class PanelKey {
    Digit,  // 1 … 9 of the main keyboard row, with `digit` set
    F,
    C,
    O,
    Comma,
    Backspace,
    Return,
    KeypadEnter,
    Space,
    Escape,
    Left,
    Right,
    Down,
    Up,
    Home,
    End,
    Menu,  // the context-menu key
    F10,
    Other,
};

// What a key asks the panel to do; the panel turns it into the action code.
enum class PanelCommand {
    FocusSearch,
    CopyClip,
    QuickPick,  // with the card index in `KeyCommand::card`
    OpenClip,
    Settings,
    DeleteClip,
    Paste,
    PastePlainText,
    Preview,
    ClosePanel,
    SelectPrevious,
    SelectNext,
    SelectFirst,
    SelectLast,
    ClipActions,
};

struct KeyCommand {
    PanelCommand command = PanelCommand::Paste;
    int card = 0;

    bool operator==(const KeyCommand&) const = default;
};

struct KeyPress {
    PanelKey key = PanelKey::Other;
    int digit = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

// The command a key stands for, or nothing when the key belongs to the search field
// (typing, moving the caret, Ctrl+C copying the field's own selection, Ctrl+V, Ctrl+Backspace
// deleting the last word). `search_field_empty` is also true when the field has not the focus.
std::optional<KeyCommand> panel_key_command(const KeyPress& press, bool search_field_empty);

}  // namespace quill::panel
