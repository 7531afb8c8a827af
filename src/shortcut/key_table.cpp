/*
 * Holds the fixed set of keys a shortcut may use and finds a row by code, name or X keysym. A
 * recorded press enters by keysym and leaves as a code, which bindings carry, and the code later
 * leads to the name for stored text or the label for display. Each lookup walks the rows in order
 * and returns a pointer into static storage, or null when no row matches. Changing a row's name or
 * code therefore changes how stored texts and existing bindings are read.
 */
#include "shortcut/key_table.h"
#include "core/ascii.h"

namespace quill::shortcut {
namespace {

// Codes and names are each unique; rows are searched in this order.
constexpr Key kKeys[] = {
    {0, "KeyA", {"A", "A"}, 0x61},
    {1, "KeyS", {"S", "S"}, 0x73},
    {2, "KeyD", {"D", "D"}, 0x64},
    {3, "KeyF", {"F", "F"}, 0x66},
    {4, "KeyH", {"H", "H"}, 0x68},
    {5, "KeyG", {"G", "G"}, 0x67},
    {6, "KeyZ", {"Z", "Z"}, 0x7a},
    {7, "KeyX", {"X", "X"}, 0x78},
    {8, "KeyC", {"C", "C"}, 0x63},
    {9, "KeyV", {"V", "V"}, 0x76},
    {11, "KeyB", {"B", "B"}, 0x62},
    {12, "KeyQ", {"Q", "Q"}, 0x71},
    {13, "KeyW", {"W", "W"}, 0x77},
    {14, "KeyE", {"E", "E"}, 0x65},
    {15, "KeyR", {"R", "R"}, 0x72},
    {16, "KeyY", {"Y", "Y"}, 0x79},
    {17, "KeyT", {"T", "T"}, 0x74},
    {18, "Digit1", {"1", "1"}, 0x31},
    {19, "Digit2", {"2", "2"}, 0x32},
    {20, "Digit3", {"3", "3"}, 0x33},
    {21, "Digit4", {"4", "4"}, 0x34},
    {22, "Digit6", {"6", "6"}, 0x36},
    {23, "Digit5", {"5", "5"}, 0x35},
    {24, "Equal", {"=", "="}, 0x3d},
    {25, "Digit9", {"9", "9"}, 0x39},
    {26, "Digit7", {"7", "7"}, 0x37},
    {27, "Minus", {"-", "-"}, 0x2d},
    {28, "Digit8", {"8", "8"}, 0x38},
    {29, "Digit0", {"0", "0"}, 0x30},
    {30, "BracketRight", {"]", "]"}, 0x5d},
    {31, "KeyO", {"O", "O"}, 0x6f},
    {32, "KeyU", {"U", "U"}, 0x75},
    {33, "BracketLeft", {"[", "["}, 0x5b},
    {34, "KeyI", {"I", "I"}, 0x69},
    {35, "KeyP", {"P", "P"}, 0x70},
    {36, "Enter", {"↩", "↩"}, 0xff0d},
    {37, "KeyL", {"L", "L"}, 0x6c},
    {38, "KeyJ", {"J", "J"}, 0x6a},
    {39, "Quote", {"'", "'"}, 0x27},
    {40, "KeyK", {"K", "K"}, 0x6b},
    {41, "Semicolon", {";", ";"}, 0x3b},
    {42, "Backslash", {"\\", "\\"}, 0x5c},
    {43, "Comma", {",", ","}, 0x2c},
    {44, "Slash", {"/", "/"}, 0x2f},
    {45, "KeyN", {"N", "N"}, 0x6e},
    {46, "KeyM", {"M", "M"}, 0x6d},
    {47, "Period", {".", "."}, 0x2e},
    {48, "Tab", {"⇥", "⇥"}, 0xff09},
    {49, "Space", {"Space", "Пробіл"}, 0x20},
    {50, "Backquote", {"`", "`"}, 0x60},
    {51, "Backspace", {"⌫", "⌫"}, 0xff08},
    {64, "F17", {"F17", "F17"}, 0xffce, true},
    {79, "F18", {"F18", "F18"}, 0xffcf, true},
    {80, "F19", {"F19", "F19"}, 0xffd0, true},
    {90, "F20", {"F20", "F20"}, 0xffd1, true},
    {96, "F5", {"F5", "F5"}, 0xffc2, true},
    {97, "F6", {"F6", "F6"}, 0xffc3, true},
    {98, "F7", {"F7", "F7"}, 0xffc4, true},
    {99, "F3", {"F3", "F3"}, 0xffc0, true},
    {100, "F8", {"F8", "F8"}, 0xffc5, true},
    {101, "F9", {"F9", "F9"}, 0xffc6, true},
    {103, "F11", {"F11", "F11"}, 0xffc8, true},
    {105, "F13", {"F13", "F13"}, 0xffca, true},
    {106, "F16", {"F16", "F16"}, 0xffcd, true},
    {107, "F14", {"F14", "F14"}, 0xffcb, true},
    {109, "F10", {"F10", "F10"}, 0xffc7, true},
    {111, "F12", {"F12", "F12"}, 0xffc9, true},
    {113, "F15", {"F15", "F15"}, 0xffcc, true},
    {115, "Home", {"↖", "↖"}, 0xff50},
    {116, "PageUp", {"⇞", "⇞"}, 0xff55},
    {117, "Delete", {"⌦", "⌦"}, 0xffff},
    {118, "F4", {"F4", "F4"}, 0xffc1, true},
    {119, "End", {"↘", "↘"}, 0xff57},
    {120, "F2", {"F2", "F2"}, 0xffbf, true},
    {121, "PageDown", {"⇟", "⇟"}, 0xff56},
    {122, "F1", {"F1", "F1"}, 0xffbe, true},
    {123, "ArrowLeft", {"←", "←"}, 0xff51},
    {124, "ArrowRight", {"→", "→"}, 0xff53},
    {125, "ArrowDown", {"↓", "↓"}, 0xff54},
    {126, "ArrowUp", {"↑", "↑"}, 0xff52},
};

}  // namespace

// The span covers a static array, so it stays valid for the whole run.
std::span<const Key> key_table() { return kKeys; }

// Code 0 is KeyA, so a zero-initialised binding or key event names a real key and cannot stand for
// "no key". The codes have gaps, and one such as 10 gives null.
const Key* key_by_code(std::uint16_t code) {
    for (const Key& key : kKeys)
        if (key.code == code) return &key;
    return nullptr;
}

// Compares the whole name, not the label: "keyv" finds KeyV, while "V" finds nothing. An equals
// sign is likewise found only as "Equal".
const Key* key_by_name(std::string_view name) {
    for (const Key& key : kKeys)
        if (ascii::equal_nocase(key.name, name)) return &key;
    return nullptr;
}

const Key* key_by_keysym(std::uint32_t keysym) {
    // The letter rows hold lower-case keysyms, so 'V' (0x56) becomes 0x76 before the search. Other
    // shifted symbols are not folded here: '!' finds no row unless the caller has already turned
    // it into '1'.
    if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
    for (const Key& key : kKeys)
        if (key.keysym == keysym) return &key;
    return nullptr;
}

}  // namespace quill::shortcut
