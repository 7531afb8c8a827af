#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/text.h"

namespace quill::shortcut {

// One key a shortcut can use.
struct Key {
    // The virtual key code that key-down events carry.
    std::uint16_t code;
    // The name in the binding text (the UI Events `code` value).
    std::string_view name;
    TextPair label;
    // The X keysym of the unshifted key, for grabbing it on the desktop.
    std::uint32_t keysym;
    // F1 to F20 may be used without a modifier.
    bool function_key = false;
};

// The 80 keys; any other key cannot be part of a shortcut.
std::span<const Key> key_table();

const Key* key_by_code(std::uint16_t code);
// ASCII letters compare without regard to case.
const Key* key_by_name(std::string_view name);
// Upper-case letter keysyms are taken as their keys, too.
const Key* key_by_keysym(std::uint32_t keysym);

}  // namespace quill::shortcut
