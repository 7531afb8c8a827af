#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "clip/payload_stream.h"
#include "core/error.h"
#include "store/records.h"
#include "store/save.h"
#include "store/sqlite.h"

// What importing another application's history needs of the store beyond saving a clip.
namespace quill::store {

struct StoredClips {
    // Sorted, for binary search.
    std::vector<ClipHash> hashes;
    std::uint64_t total_cost = 0;
    // The costs' sum does not fit 64 bits.
    bool cost_overflow = false;
};

// Every stored clip's hash and the sum of their costs. A stored hash that is not 32 bytes
// is an error.
Result<StoredClips> stored_clips(Connection& connection);

// The time of the clip with this hash; nothing when there is none.
Result<std::optional<std::int64_t>> time_of_hash(Connection& connection, std::span<const std::uint8_t> hash);

struct JoinedSpace {
    std::int64_t id = 0;
    // Made now rather than found.
    bool added = false;
};

// The space of that name, made when there is none: a stored name, or a built-in space's name
// as it is shown in either language. Names are not held to the 1–64 character rule: they
// come from another application as they are.
Result<JoinedSpace> join_or_add_space(Connection& connection, std::string_view name);

// save_clip for an imported item whose pictures are streamed from their sources into the
// content row instead of being held in memory. The hash is taken as the data passes: a
// source whose length or content is not what planning saw gives Changed. A source that
// stops (clip::kStreamStopped) fails the save with its error; nothing is stored then.
Result<SaveOutcome> save_streamed_import(Connection& connection, const clip::StreamedContent& content,
                                         ClipSource source, std::span<const std::uint8_t> thumbnail,
                                         std::int64_t now_ms, const ImportDetails& import);

}  // namespace quill::store
