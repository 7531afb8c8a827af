#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace quill::app::qt {

// The running executable, even after a package update replaced the file.
inline constexpr const char* kOwnExecutable = "/proc/self/exe";

// Starts `executable` with the single argument `option`: standard input, output and error
// on /dev/null, a session of its own, no signals blocked, not waited for.
Result<> spawn_detached(const std::filesystem::path& executable, std::string_view option);

}  // namespace quill::app::qt
