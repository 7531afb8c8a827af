#pragma once

#include <filesystem>
#include <string>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

inline constexpr int kSchemaVersion = 4;
inline constexpr const char* kHistoryFileName = "history.sqlite3";

// The error for a file of the history that is a symbolic link, which is never followed.
Error symbolic_link_refused(const std::filesystem::path& file);

// Creates the folder and every missing parent with mode 0700; existing folders stay as they are.
Result<> create_private_folder(const std::filesystem::path& folder);

// Opens (creating or migrating) the history in `data_folder`. Every thread that
// touches the history opens its own connection with this.
Result<Connection> open_history(const std::filesystem::path& data_folder);
// The same, waiting for a history that another connection keeps locked as `wait` says, from the
// first read of the open on.
Result<Connection> open_history(const std::filesystem::path& data_folder, BusyWait wait);

// The folder that holds the connection's main database file.
Result<std::filesystem::path> history_folder(Connection& connection);

Result<int> schema_version(Connection& connection);

}  // namespace quill::store
