/*
 * Messages for failed sway IPC calls, each in English and Ukrainian.
 */
#pragma once

#include "core/text.h"

namespace quill::platform::wayland::texts {

inline constexpr TextPair kSwayNoAnswer{"sway did not answer in time.", "sway не відповів вчасно."};
inline constexpr TextPair kSwayClosed{"sway closed its IPC connection.", "sway закрив з’єднання IPC."};
inline constexpr TextPair kSwayMalformed{"sway's answer is not an IPC reply.", "Відповідь sway не є відповіддю IPC."};
// `run_command` fills {} with sway's error text, or with the command itself when none came.
inline constexpr TextPair kSwayRefused{"sway refused the command: {}", "sway відхилив команду: {}"};

}  // namespace quill::platform::wayland::texts
