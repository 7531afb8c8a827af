/*
 * Holds the messages shown when the portal fails, refuses or keeps silent, each as an English and
 * Ukrainian pair. Those about typing also say that the clip is on the clipboard, so the user can
 * finish the paste by hand.
 */
#pragma once

#include "core/text.h"

// Failures and answers of the desktop portal, in both languages.
namespace quill::platform::portal::texts {

// Covers both a portal without the shortcuts interface and a bus connection lost later.
inline constexpr TextPair kPortalUnreachable{"Couldn’t reach the desktop portal.",
                                             "Не вдалося зв’язатися з порталом робочого середовища."};
// For a set-up step answered with anything but success, and for a key event the portal returns as
// an error.
inline constexpr TextPair kPortalRefusedCall{"The desktop portal refused the request.",
                                             "Портал робочого середовища відхилив запит."};

// The paste that asked for the consent: the clip stays on the clipboard meanwhile.
inline constexpr TextPair kAskingToType{
    "Allow Quillstack to use the keyboard in the desktop’s dialog. The clip is on the clipboard: press Ctrl+V.",
    "Дозвольте Quillstack користуватися клавіатурою у вікні робочого середовища. Запис у буфері: натисніть Ctrl+V."};
// Also used when the start succeeds but grants no keyboard.
inline constexpr TextPair kTypingRefused{
    "The desktop didn’t allow Quillstack to type. The clip is on the clipboard: press Ctrl+V.",
    "Робоче середовище не дозволило Quillstack вводити клавіші. Запис у буфері: натисніть Ctrl+V."};
// Silence rather than refusal: a request or a sent key passed its deadline.
inline constexpr TextPair kPortalNoAnswer{
    "The desktop didn’t answer Quillstack’s request to type. The clip is on the clipboard: press Ctrl+V.",
    "Робоче середовище не відповіло на запит Quillstack. Запис у буфері: натисніть Ctrl+V."};
inline constexpr TextPair kNoKeyboardPortal{
    "This desktop offers no way for Quillstack to type. The clip is on the clipboard: press Ctrl+V.",
    "Це робоче середовище не дає Quillstack вводити клавіші. Запис у буфері: натисніть Ctrl+V."};

// The global shortcut through the portal.
inline constexpr TextPair kShortcutDescription{"Open the Quillstack history", "Відкрити історію Quillstack"};
// Also returned for a key without an XKB name, before the desktop is asked.
inline constexpr TextPair kShortcutRefused{"The desktop didn’t bind the shortcut.",
                                           "Робоче середовище не призначило комбінацію."};
// Used when either step, session or binding, outlasts its deadline.
inline constexpr TextPair kShortcutNoAnswer{"The desktop didn’t answer the request for a shortcut.",
                                            "Робоче середовище не відповіло на запит комбінації."};

// Shift+Insert pastes PRIMARY in X11 terminals (xterm) only.
inline constexpr TextPair kNoShiftInsert{"Shift+Insert is sent only to X11 windows.",
                                         "Shift+Insert надсилається лише вікнам X11."};

}  // namespace quill::platform::portal::texts
