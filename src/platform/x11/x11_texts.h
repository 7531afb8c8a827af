/*
 * Holds the user-visible failure messages as compile-time pairs, English first and Ukrainian
 * second. A new entry must keep that order and say the same in both.
 */
#pragma once

#include "core/text.h"

// Failures of the X11 clients, in both languages.
namespace quill::platform::x11::texts {

// X11WindowSystem::activate fails with this text; the other methods there signal a lost connection
// through an empty or false result, or simply return.
inline constexpr TextPair kCannotConnect{"Couldn’t connect to the X display.", "Не вдалося під’єднатися до X-дисплея."};
inline constexpr TextPair kNoXFixes{"The X display has no XFIXES extension to watch the clipboard with.",
                                    "X-дисплей не має розширення XFIXES, щоб стежити за буфером обміну."};
inline constexpr TextPair kNoScreen{"The X display has no screen.", "X-дисплей не має екрана."};
inline constexpr TextPair kClipboardTaken{"Another application took the clipboard at once.",
                                          "Інша програма одразу перехопила буфер обміну."};
inline constexpr TextPair kOwnerSilent{"The clipboard does not answer.", "Буфер обміну не відповідає."};
inline constexpr TextPair kNoEventSource{"The event source is unavailable.", "Недоступне джерело подій."};
inline constexpr TextPair kCannotMakeKeyEvent{"Couldn’t create a keyboard event.", "Не вдалося створити подію."};

}  // namespace quill::platform::x11::texts
