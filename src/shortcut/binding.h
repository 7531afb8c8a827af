#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quill::shortcut {

// The names and the ⌃⌥⇧⌘ symbols are those of the stored binding text, which must stay
// readable by every release: option is Alt and command is Super on the Linux desktop.
struct Modifiers {
    bool control = false;
    bool option = false;
    bool shift = false;
    bool command = false;

    bool operator==(const Modifiers&) const = default;
};

// The global shortcut: modifiers and one key of the key table, named by its code.
struct ShortcutBinding {
    Modifiers modifiers;
    std::uint16_t key_code = 0;

    bool operator==(const ShortcutBinding&) const = default;
};

// ⇧⌘V.
inline constexpr ShortcutBinding kDefaultBinding{{.shift = true, .command = true}, 9};

// Modifier bits of a key-down event; every other bit (Caps Lock, Fn, keypad, help) is ignored.
inline constexpr std::uint64_t kShiftFlag = 1u << 17;
inline constexpr std::uint64_t kControlFlag = 1u << 18;
inline constexpr std::uint64_t kOptionFlag = 1u << 19;
inline constexpr std::uint64_t kCommandFlag = 1u << 20;

// A key-down event as the recorder sees it, whatever the toolkit.
struct KeyEvent {
    std::uint64_t modifier_flags = 0;
    // The virtual key code of the key table.
    std::uint16_t key_code = 0;
};

// Binding text, as stored: "shift+meta+KeyV". Nothing when the text is unreadable.
std::optional<ShortcutBinding> parse_binding(std::string_view text);
std::string write_binding(const ShortcutBinding& binding);

// Accepted, or the reason the shortcut cannot be used.
Result<> validate_binding(const ShortcutBinding& binding);

// Why a binding cannot be the desktop-wide shortcut: the rules of validate_binding, and Ctrl
// with C, X or V alone, which every application on the desktop copies and pastes with. One
// verdict for the recorder and for the stored row read at start.
enum class Refusal { NotInKeyTable, NeedsModifier, SuperClipboardKey, ClipboardKey, TerminalClipboardKey };
std::optional<Refusal> desktop_refusal(const ShortcutBinding& binding);

// Modifier symbols in ⌃⌥⇧⌘ order, then the key's label: "⇧⌘V".
std::string display_binding(const ShortcutBinding& binding);

// Fails with "Choose another key" for a key outside the key table.
Result<ShortcutBinding> binding_from_event(const KeyEvent& event);

}  // namespace quill::shortcut
