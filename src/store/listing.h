#pragma once

#include <cstdint>
#include <vector>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// Every clip identifier, newest first (time, then identifier, descending).
Result<std::vector<std::int64_t>> list_all_clips(Connection& connection);

}  // namespace quill::store
