#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/environment.h"
#include "core/error.h"

namespace quill::main {

// $XDG_DATA_HOME/Quillstack when that is an absolute path, else $HOME/.local/share/Quillstack.
Result<std::filesystem::path> data_folder(const Environment& environment);

}  // namespace quill::main
