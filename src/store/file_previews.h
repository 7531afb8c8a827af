#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clip_content.h"
#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// The newest clip whose files have not been examined yet.
struct PendingPreview {
    std::int64_t id = 0;
    std::int64_t time = 0;
    std::string bundle;
    Bytes payload;
};

Result<std::optional<PendingPreview>> next_pending_preview(Connection& connection);

// Clears the pending flag of the clip as it was when read. False when the clip was deleted or
// copied again meanwhile (which moves its time): its newer state is examined anew.
Result<bool> clear_pending_preview(Connection& connection, std::int64_t id, std::int64_t time);

// Replaces the thumbnail of the clip as it was at `time` and charges the difference to its cost,
// unless the new cost would take the whole history past its size limit; `kind` is "image" or
// "video". Runs in the caller's transaction. False when nothing was stored: the clip was deleted
// or copied again since (its newer state gets a preview of its own), or the thumbnail did not fit.
Result<bool> attach_file_preview(Connection& connection, std::int64_t id, std::int64_t time, const Bytes& thumbnail,
                                 std::string_view kind);

}  // namespace quill::store
