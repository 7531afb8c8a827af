/*
 * Reads clips in newest-first order, either as the full list of identifiers or as just the first
 * clip, with the identifier breaking ties between equal times.
 */
#include "store/listing.h"

namespace quill::store {

Result<std::vector<std::int64_t>> list_all_clips(Connection& connection) {
    // Walks the `recent` index.
    auto statement = connection.cached("SELECT id FROM clips ORDER BY time DESC, id DESC");
    if (!statement) return fail(statement.error());
    std::vector<std::int64_t> ids;
    for (;;) {
        // An error partway drops the identifiers gathered so far, so a caller never gets a
        // shortened list.
        auto row = (*statement)->step();
        if (!row) return fail(row.error());
        if (!*row) return ids;
        ids.push_back((*statement)->int64(0));
    }
}

Result<std::optional<NewestClip>> newest_clip(Connection& connection) {
    // The ordering must stay the same as in `list_all_clips`, so that this clip is the first one
    // there.
    auto statement = connection.cached("SELECT id, time FROM clips ORDER BY time DESC, id DESC LIMIT 1");
    if (!statement) return fail(statement.error());
    auto row = (*statement)->step();
    if (!row) return fail(row.error());
    if (!*row) return std::optional<NewestClip>();
    return std::optional<NewestClip>(NewestClip{(*statement)->int64(0), (*statement)->int64(1)});
}

}  // namespace quill::store
