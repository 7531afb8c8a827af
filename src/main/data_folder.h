#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/error.h"

namespace quill::startup {

// Reads one environment variable as raw bytes; nothing when it is unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

// $XDG_DATA_HOME/Quillstack when that is an absolute path, else $HOME/.local/share/Quillstack.
Result<std::filesystem::path> data_folder(const Environment& environment);

}  // namespace quill::startup
