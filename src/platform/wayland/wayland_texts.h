#pragma once

#include "core/text.h"

namespace quill::platform::wayland::texts {

inline constexpr TextPair kCannotConnect{"Could not connect to the Wayland display.",
                                         "Не вдалося з’єднатися з дисплеєм Wayland."};
inline constexpr TextPair kConnectionLost{"Lost the connection to the Wayland display.",
                                          "Втрачено з’єднання з дисплеєм Wayland."};
inline constexpr TextPair kNoDataControl{
    "The Wayland compositor does not let clipboard managers read the clipboard (no data control).",
    "Композитор Wayland не дає менеджерам буфера обміну читати буфер (немає керування даними)."};
// Shift+Insert pastes PRIMARY in X11 terminals (xterm) only.
inline constexpr TextPair kNoShiftInsert{"Shift+Insert is sent only to X11 windows.",
                                         "Shift+Insert надсилається лише вікнам X11."};
// Data control version 1 (wlr) has no primary selection.
inline constexpr TextPair kNoPrimary{"The primary selection cannot be written on this Wayland desktop.",
                                     "На цьому робочому столі Wayland не можна записати первинне виділення."};
inline constexpr TextPair kClipboardTaken{"Another application took the clipboard in the meantime.",
                                          "Інша програма тим часом перехопила буфер обміну."};
inline constexpr TextPair kPrimaryTaken{"Another application took the primary selection at once.",
                                        "Інша програма одразу перехопила первинне виділення."};
inline constexpr TextPair kOwnerSilent{"The clipboard did not answer in time.", "Буфер обміну не відповів вчасно."};

}  // namespace quill::platform::wayland::texts
