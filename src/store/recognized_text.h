#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// True when the clip exists and its text was recognised already.
Result<bool> has_recognized_text(Connection& connection, std::int64_t id);

enum class RecognizedTextOutcome {
    Stored,    // or it was there already
    NoSpace,   // the text would not fit beside the pinned clips under the size limit
    ClipGone,  // deleted meanwhile
};

// In one write transaction: adds the text to the clip's recognised text and search text,
// charges it to the cost (text, its lower-cased form and a separator), then applies the
// limits at `now_ms`. Only pinned clips count for the size limit: the others can be pruned.
Result<RecognizedTextOutcome> attach_recognized_text(Connection& connection, std::int64_t id, std::string_view text,
                                                     std::int64_t now_ms);

}  // namespace quill::store
