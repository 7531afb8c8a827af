#include "shortcut/binding.h"

#include <vector>

#include "core/ascii.h"
#include "core/unicode.h"
#include "shortcut/key_table.h"

namespace quill::shortcut {
namespace {

constexpr TextPair kChooseAnotherKey{"Choose another key", "Виберіть іншу клавішу"};
constexpr TextPair kAddModifier{"Add ⌘, ⌥, or ⌃", "Додайте ⌘, ⌥ або ⌃"};
constexpr TextPair kKeepClipboardKeys{"Keep ⌘C, ⌘X, and ⌘V for the clipboard", "Залиште ⌘C, ⌘X і ⌘V для буфера"};

// These repeat the codes of the KeyX, KeyC and KeyV rows in the key table and must stay equal to
// them.
constexpr std::uint16_t kKeyX = 7;
constexpr std::uint16_t kKeyC = 8;
constexpr std::uint16_t kKeyV = 9;

// Sets the flag the word names; false when the piece is no modifier word.
bool apply_modifier_word(std::string_view piece, Modifiers& modifiers) {
    struct Word {
        std::string_view text;
        bool Modifiers::*flag;
    };
    // Several spellings lead to one flag, and the "cmdorctrl" family means command, not control. A
    // repeated word merely sets its flag again.
    static constexpr Word kWords[] = {
        {"shift", &Modifiers::shift},
        {"control", &Modifiers::control},
        {"ctrl", &Modifiers::control},
        {"alt", &Modifiers::option},
        {"option", &Modifiers::option},
        {"meta", &Modifiers::command},
        {"super", &Modifiers::command},
        {"cmd", &Modifiers::command},
        {"command", &Modifiers::command},
        {"cmdorctrl", &Modifiers::command},
        {"cmdorcontrol", &Modifiers::command},
        {"commandorctrl", &Modifiers::command},
        {"commandorcontrol", &Modifiers::command},
    };
    for (const Word& word : kWords) {
        if (ascii::equal_nocase(piece, word.text)) {
            modifiers.*word.flag = true;
            return true;
        }
    }
    return false;
}

// Empty pieces are kept, so that parse_binding can refuse them: "shift++KeyV" gives "shift", ""
// and "KeyV". The pieces are views into the text and must not outlive it.
std::vector<std::string_view> split_at_plus(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t plus = text.find('+', start);
        pieces.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) return pieces;
        start = plus + 1;
    }
}

}  // namespace

std::optional<ShortcutBinding> parse_binding(std::string_view text) {
    // A lone key name is taken whole, blanks included.
    if (text.find('+') == std::string_view::npos) {
        const Key* key = key_by_name(text);
        if (key == nullptr) return std::nullopt;
        return ShortcutBinding{{}, key->code};
    }

    ShortcutBinding binding;
    const Key* key = nullptr;
    for (std::string_view raw : split_at_plus(text)) {
        std::string_view piece = unicode::trim(raw);
        // The key has to come last. "shift+meta+KeyV" gives shift, command and code 9, while
        // "KeyV+shift" is refused because a piece follows the key.
        if (piece.empty() || key != nullptr) return std::nullopt;
        if (apply_modifier_word(piece, binding.modifiers)) continue;
        key = key_by_name(piece);
        if (key == nullptr) return std::nullopt;
    }
    // Reached with no key when the text holds modifiers alone, as in "shift+meta".
    if (key == nullptr) return std::nullopt;
    binding.key_code = key->code;
    return binding;
}

// Each word written here is one that parse_binding accepts, so a binding with a table key reads
// back as an equal binding.
std::string write_binding(const ShortcutBinding& binding) {
    std::string text;
    if (binding.modifiers.shift) text += "shift+";
    if (binding.modifiers.control) text += "control+";
    if (binding.modifiers.option) text += "alt+";
    if (binding.modifiers.command) text += "meta+";
    // A key outside the table has no name; the text then stays unreadable.
    if (const Key* key = key_by_code(binding.key_code)) text += key->name;
    return text;
}

Result<> validate_binding(const ShortcutBinding& binding) {
    const Key* key = key_by_code(binding.key_code);
    if (key == nullptr) return fail(kChooseAnotherKey);
    const Modifiers& m = binding.modifiers;
    // Shift alone does not count as a modifier here: Shift+A is refused, but F5 and Shift+F5 pass
    // because function keys need none.
    if (!m.control && !m.option && !m.command && !key->function_key) return fail(kAddModifier);
    // Only the bare command forms are refused, so the default ⇧⌘V passes although its key is V.
    bool command_only = m.command && !m.control && !m.option && !m.shift;
    if (command_only && (key->code == kKeyC || key->code == kKeyX || key->code == kKeyV))
        return fail(kKeepClipboardKeys);
    return {};
}

std::optional<Refusal> desktop_refusal(const ShortcutBinding& binding) {
    const Key* key = key_by_code(binding.key_code);
    if (key == nullptr) return Refusal::NotInKeyTable;
    const Modifiers& m = binding.modifiers;
    if (!m.control && !m.option && !m.command && !key->function_key) return Refusal::NeedsModifier;
    bool clipboard_key = key->code == kKeyC || key->code == kKeyX || key->code == kKeyV;
    if (clipboard_key && m.command && !m.control && !m.option && !m.shift) return Refusal::SuperClipboardKey;
    if (clipboard_key && m.control && !m.option && !m.shift && !m.command) return Refusal::ClipboardKey;
    // The terminals' copy and paste; auto-paste types Ctrl+Shift+V into them, which a grab of
    // it would take back.
    bool terminal_key = key->code == kKeyC || key->code == kKeyV;
    if (terminal_key && m.control && m.shift && !m.option && !m.command) return Refusal::TerminalClipboardKey;
    return std::nullopt;
}

std::string display_binding(const ShortcutBinding& binding) {
    std::string text;
    if (binding.modifiers.control) text += "⌃";
    if (binding.modifiers.option) text += "⌥";
    if (binding.modifiers.shift) text += "⇧";
    if (binding.modifiers.command) text += "⌘";
    if (const Key* key = key_by_code(binding.key_code)) text += key->label.get();
    return text;
}

// Flags 0x120000 are shift (0x20000) plus command (0x100000), so with key code 9 they give the
// default binding. The usage rules are not applied here.
Result<ShortcutBinding> binding_from_event(const KeyEvent& event) {
    const Key* key = key_by_code(event.key_code);
    if (key == nullptr) return fail(kChooseAnotherKey);
    ShortcutBinding binding;
    binding.modifiers.control = (event.modifier_flags & kControlFlag) != 0;
    binding.modifiers.option = (event.modifier_flags & kOptionFlag) != 0;
    binding.modifiers.shift = (event.modifier_flags & kShiftFlag) != 0;
    binding.modifiers.command = (event.modifier_flags & kCommandFlag) != 0;
    binding.key_code = key->code;
    return binding;
}

}  // namespace quill::shortcut
