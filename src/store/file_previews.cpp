/*
 * Finds clips whose preview is pending, clears that flag and stores a finished thumbnail together
 * with its cost. A clip is addressed by id and time together, so work begun on an older state of
 * it matches no row. The flag must be cleared before a thumbnail is attached, because attaching
 * looks only at clips that are no longer pending.
 */
#include "store/file_previews.h"

#include <algorithm>

#include "store/preferences.h"
#include "store/records.h"
#include "store/size_limit.h"

namespace quill::store {
namespace {

// The line break and the indentation are part of the statement text.
constexpr std::string_view kNextPending =
    "SELECT id,time,bundle,payload FROM clips JOIN content USING(id)\n"
    "            WHERE preview_pending=1 ORDER BY time DESC,id DESC LIMIT 1";
// The last condition makes a second clear of the same clip change no row, so the caller gets
// false.
constexpr std::string_view kClearPending =
    "UPDATE clips SET preview_pending=0 WHERE id=?1 AND time=?2 AND preview_pending=1";
constexpr std::string_view kThumbLength =
    "SELECT length(thumb) FROM content JOIN clips USING(id) WHERE id=?1 AND time=?2 AND preview_pending=0";
constexpr std::string_view kStoreThumb = "UPDATE content SET thumb=?1 WHERE id=?2";
constexpr std::string_view kChargeThumb = "UPDATE clips SET cost=cost+?1,preview_kind=?3 WHERE id=?2";

}  // namespace

Result<std::optional<PendingPreview>> next_pending_preview(Connection& connection) {
    auto next = connection.cached(kNextPending);
    if (!next) return fail(next.error());
    auto row = (*next)->step();
    if (!row) return fail(row.error());
    if (!*row) return std::optional<PendingPreview>{};
    return PendingPreview{(*next)->int64(0), (*next)->int64(1), (*next)->text(2), (*next)->blob(3)};
}

Result<bool> clear_pending_preview(Connection& connection, std::int64_t id, std::int64_t time) {
    auto clear = connection.cached(kClearPending);
    if (!clear) return fail(clear.error());
    (*clear)->bind(1, id).bind(2, time);
    if (auto done = (*clear)->run(); !done) return fail(done.error());
    return connection.changes() != 0;
}

Result<bool> attach_file_preview(Connection& connection, std::int64_t id, std::int64_t time, const Bytes& thumbnail,
                                 std::string_view kind) {
    std::int64_t old_length = 0;
    {
        auto length = connection.cached(kThumbLength);
        if (!length) return fail(length.error());
        (*length)->bind(1, id).bind(2, time);
        auto row = (*length)->step();
        if (!row) return fail(row.error());
        if (!*row) return false;
        old_length = (*length)->int64(0);
    }
    // Only the difference is charged: a 1500-byte thumbnail over one of 1000 adds 500, and the
    // reverse gives -500.
    std::int64_t delta = static_cast<std::int64_t>(thumbnail.size()) - old_length;

    // Every clip counts here: a thumbnail is never a reason to prune.
    auto preferences = load_preferences(connection);
    if (!preferences) return fail(preferences.error());
    auto limit = size_limit_bytes(*preferences);
    if (limit) {
        auto total = total_cost(connection);
        if (!total) return fail(total.error());
        // The clamp comes before the cast because a negative total would turn into a huge unsigned
        // one. Without a limit the total is not read at all.
        if (!fits_size_limit(static_cast<std::uint64_t>(std::max<std::int64_t>(*total, 0)), delta, limit)) return false;
    }

    auto store_thumb = connection.cached(kStoreThumb);
    if (!store_thumb) return fail(store_thumb.error());
    (*store_thumb)->bind_blob(1, thumbnail).bind(2, id);
    if (auto done = (*store_thumb)->run(); !done) return fail(done.error());
    // Thumbnail and cost change in two statements, so after an error here the caller must roll
    // back, or the new thumbnail stays uncharged. The change of cost also fires the
    // history_totals_update trigger, which carries it into the totals.
    auto charge = connection.cached(kChargeThumb);
    if (!charge) return fail(charge.error());
    (*charge)->bind(1, delta).bind(2, id).bind(3, kind);
    if (auto done = (*charge)->run(); !done) return fail(done.error());
    return true;
}

}  // namespace quill::store
