#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::drag {

// The application's identifier, as a desktop entry id; also names its drag folder.
inline constexpr const char* kApplicationId = "app.quillstack.Quillstack";

// Where dragged images are written as files: a per-user temporary folder
// ($XDG_RUNTIME_DIR, else $TMPDIR, else /tmp) joined with "<application id>.drag".
std::filesystem::path drag_folder();

// Deletes "Quillstack-…" regular files older than a day from the drag folder, which
// must be a real directory owned by this user (a symbolic link or a stranger's folder
// is left alone). Errors on single entries are ignored.
void remove_stale_drag_files(const std::filesystem::path& folder);
void remove_stale_drag_files();

}  // namespace quill::drag
