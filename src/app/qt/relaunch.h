#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace quill::app::qt {

// The installed program this process runs, by its own path, so that the new process has its
// name (ps, pgrep, the desktop's window grouping): the realpath of /proc/self/exe, also after a
// package update replaced the file there; /proc/self/exe itself when no such file is left.
std::filesystem::path own_executable();

// Starts `executable` with the single argument `option`: standard input, output and error
// on /dev/null, a session of its own, no signals blocked, not waited for.
Result<> spawn_detached(const std::filesystem::path& executable, std::string_view option);

}  // namespace quill::app::qt
