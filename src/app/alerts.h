#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace quill::app {

// Cancel, then Delete; only Delete confirms, so Return and Escape keep the data.
bool confirm(platform::Dialogs& dialogs, std::string_view message, std::string_view informative);
// Message, informative text and one "OK" button.
void inform(platform::Dialogs& dialogs, std::string_view message, std::string_view informative);
// Save, then Cancel; the text as typed, or nothing when cancelled.
std::optional<std::string> ask_text(platform::Dialogs& dialogs, std::string_view message, std::string_view initial);

}  // namespace quill::app
