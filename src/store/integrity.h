#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

enum class IntegrityCheck {
    Quick,     // PRAGMA quick_check: the file's structure, in about the time of reading it once
    Thorough,  // PRAGMA integrity_check: also every index against its table
};

// What SQLite finds wrong with the history file; empty when it is sound. A file too damaged to
// be checked gives that as the one thing found.
Result<std::vector<std::string>> check_integrity(Connection& connection, IntegrityCheck kind);

}  // namespace quill::store
