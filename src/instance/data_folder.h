#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/error.h"

namespace quill::main {

// $XDG_DATA_HOME/Quillstack when that is an absolute path, else $HOME/.local/share/Quillstack.
Result<std::filesystem::path> data_folder(const Environment& environment);

struct PreparedDataFolder {
    // The folder's real path: no symbolic link in it, no "." or "..".
    std::filesystem::path path;
    // What the user should know but that does not stop the start, one line each.
    std::vector<std::string> warnings;
};

// Makes the data folder ready, once per process, before anything opens a file in it: creates it
// and its missing parents (mode 0700), resolves it to its real path, so that links above it
// (a linked ~/.local/share, /home on /var/home) are followed once and the history never sees
// them, and narrows the folder (0700), the history and the lock file (0600) when others may
// read them. What belongs to another user is left as it is, with a warning.
Result<PreparedDataFolder> prepare_data_folder(const std::filesystem::path& folder);

}  // namespace quill::main
