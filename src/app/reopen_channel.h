#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/environment.h"

// A second launch asks the running instance to reopen: a line on a local socket in the
// user's runtime folder, one socket per data folder.
namespace quill::app {

inline constexpr std::string_view kReopenRequest = "reopen\n";
inline constexpr std::string_view kReopenAnswer = "ok\n";
inline constexpr std::chrono::milliseconds kReopenWait{1000};

// $XDG_RUNTIME_DIR/app.quillstack.Quillstack.<hash of the data folder>.socket; nothing
// when the runtime folder is unset, not absolute, not the user's own with mode 0700, or the
// path would be too long for a socket address.
std::optional<std::filesystem::path> reopen_socket_path(const Environment& environment,
                                                        const std::filesystem::path& data_folder);

// True when a process of this user answered on the socket within `wait`.
bool ask_to_reopen(const std::filesystem::path& socket, std::chrono::milliseconds wait = kReopenWait);

// The user id of the process at the other end of a connected local socket.
std::optional<unsigned> peer_user(int socket_descriptor);

}  // namespace quill::app
