#pragma once

#include <cstdint>
#include <vector>

#include "core/error.h"
#include "store/search_plan.h"
#include "store/sqlite.h"

namespace quill::store {

// The complete list of a search with words, its clips checked on several threads at once,
// each with a read-only connection of its own. Call it inside a read transaction and hold
// that until it returns: no commit can come while it lasts (the rollback journal), so every
// thread reads the same history. A thread that cannot read (a writer is about to commit)
// leaves its share to the caller's thread.
Result<std::vector<std::int64_t>> search_in_parallel(Connection& connection, const SearchPlan& plan);

// The complete list of a plan that walks `search_heads` (plan.heads), the walk cut into spans of
// time, each walked on a thread of its own, in the same read transaction as above.
Result<std::vector<std::int64_t>> walk_heads_in_parallel(Connection& connection, const SearchPlan& plan);

}  // namespace quill::store
