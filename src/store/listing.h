#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// Every clip identifier, newest first (time, then identifier, descending).
Result<std::vector<std::int64_t>> list_all_clips(Connection& connection);

// The first clip of that order with its copy time; nothing for an empty history.
struct NewestClip {
    std::int64_t id = 0;
    std::int64_t time = 0;
};
Result<std::optional<NewestClip>> newest_clip(Connection& connection);

}  // namespace quill::store
