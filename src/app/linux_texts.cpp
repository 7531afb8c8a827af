/*
 * Turns key codes and bindings into the text shown on the Linux desktop. A binding's modifiers are
 * written first, then its key code is looked up in the shared key table, where a name listed here
 * replaces the table's own label.
 */
#include "app/linux_texts.h"

#include <array>
#include <string_view>
#include <utility>

#include "shortcut/key_table.h"

namespace quill::app {
namespace {

// Keys the design labels with a symbol get the names desktops print.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kNamedKeys{{
    {"Enter", "Enter"},
    {"Tab", "Tab"},
    {"Backspace", "Backspace"},
    {"Delete", "Delete"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page Up"},
    {"PageDown", "Page Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
}};

}  // namespace

std::string linux_key_label(std::uint16_t key_code) {
    const shortcut::Key* key = shortcut::key_by_code(key_code);
    // An unknown code still gives something to show: with Control held, the binding reads
    // "Ctrl+?".
    if (key == nullptr) return "?";
    for (const auto& [name, label] : kNamedKeys)
        if (key->name == name) return std::string(label);
    return std::string(key->label.get());
}

std::string display_binding_linux(const shortcut::ShortcutBinding& binding) {
    std::string text;
    if (binding.modifiers.control) text += "Ctrl+";
    if (binding.modifiers.option) text += "Alt+";
    if (binding.modifiers.shift) text += "Shift+";
    if (binding.modifiers.command) text += "Super+";
    // Each modifier brought its own "+", so a binding without modifiers is the bare label.
    return text + linux_key_label(binding.key_code);
}

}  // namespace quill::app
