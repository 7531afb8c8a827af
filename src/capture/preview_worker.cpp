#include "capture/preview_worker.h"

#include "clip/payload.h"
#include "clip/privacy.h"
#include "store/limits.h"
#include "store/preferences.h"

namespace quill::capture {
namespace {

// The line break and the indentation are part of the statement text.
constexpr std::string_view kNextPending =
    "SELECT id,time,bundle,payload FROM clips JOIN content USING(id)\n"
    "            WHERE preview_pending=1 ORDER BY time DESC,id DESC LIMIT 1";
constexpr std::string_view kClearPending =
    "UPDATE clips SET preview_pending=0 WHERE id=?1 AND time=?2 AND preview_pending=1";
constexpr std::string_view kThumbLength = "SELECT length(thumb) FROM content WHERE id=?1";
constexpr std::string_view kTotalCost = "SELECT coalesce(sum(cost),0) FROM clips";
constexpr std::string_view kStoreThumb = "UPDATE content SET thumb=?1 WHERE id=?2";
constexpr std::string_view kChargeThumb = "UPDATE clips SET cost=cost+?1,preview_kind=?3 WHERE id=?2";

Result<std::int64_t> single_int(store::Connection& history, std::string_view sql,
                                std::optional<std::int64_t> id = std::nullopt) {
    auto statement = history.cached(sql);
    if (!statement) return fail(statement.error());
    if (id) (*statement)->bind(1, *id);
    auto row = (*statement)->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(Error::plain("no row"));
    return (*statement)->int64(0);
}

// Whether the new thumbnail still fits the history size limit.
Result<bool> thumbnail_fits(store::Connection& history, std::int64_t delta) {
    auto preferences = store::load_preferences(history);
    if (!preferences) return fail(preferences.error());
    auto mib = preferences->history_limit_mib;
    // Limits beyond the signed range cannot be exceeded.
    if (mib == 0 || mib >= store::kSizeLimitNoCapMib) return true;
    auto total = single_int(history, kTotalCost);
    if (!total) return fail(total.error());
    return *total + delta <= static_cast<std::int64_t>(mib * store::kMib);
}

}  // namespace

PreviewWorker::PreviewWorker(store::Connection history, FilePreviewServices services, PreviewWakeUpReceiver wake_ups)
    : history_(std::move(history)), services_(services), wake_ups_(std::move(wake_ups)) {}

void PreviewWorker::run() {
    while (wake_ups_.receive()) handle_wake_up();
}

void PreviewWorker::handle_wake_up() {
    // A failed cycle leaves its clip pending until the next wake-up.
    for (;;) {
        auto more = preview_next();
        if (!more || !*more) return;
    }
}

Result<bool> PreviewWorker::preview_next() {
    auto preferences = store::load_preferences(history_);
    if (!preferences) return fail(preferences.error());
    // Pending clips wait for a wake-up after recording resumes.
    if (preferences->recording_paused) return false;

    std::int64_t id = 0, time = 0;
    std::string bundle;
    Bytes payload;
    {
        auto next = history_.cached(kNextPending);
        if (!next) return fail(next.error());
        auto row = (*next)->step();
        if (!row) return fail(row.error());
        if (!*row) return false;
        id = (*next)->int64(0);
        time = (*next)->int64(1);
        bundle = (*next)->text(2);
        payload = (*next)->blob(3);
    }
    auto content = clip::decode_payload(payload);
    if (!content) return fail(content.error());

    std::optional<FilePreview> preview;
    if (!clip::is_ignored_app(preferences->ignored_apps, bundle))
        for (const ClipItem& item : *content)
            if ((preview = file_preview(item, services_))) break;

    auto transaction = store::Transaction::begin(history_);
    if (!transaction) return fail(transaction.error());
    {
        auto clear = history_.cached(kClearPending);
        if (!clear) return fail(clear.error());
        (*clear)->bind(1, id).bind(2, time);
        if (auto done = (*clear)->run(); !done) return fail(done.error());
    }
    // Deleted or copied again meanwhile (which moves its time): the newer state is examined anew.
    if (history_.changes() == 0 || !preview) {
        if (auto committed = transaction->commit(); !committed) return fail(committed.error());
        return true;
    }

    auto old_length = single_int(history_, kThumbLength, id);
    if (!old_length) return fail(old_length.error());
    std::int64_t delta = static_cast<std::int64_t>(preview->thumbnail.size()) - *old_length;
    auto fits = thumbnail_fits(history_, delta);
    if (!fits) return fail(fits.error());
    if (*fits) {
        auto store_thumb = history_.cached(kStoreThumb);
        if (!store_thumb) return fail(store_thumb.error());
        (*store_thumb)->bind_blob(1, preview->thumbnail).bind(2, id);
        if (auto done = (*store_thumb)->run(); !done) return fail(done.error());
        auto charge = history_.cached(kChargeThumb);
        if (!charge) return fail(charge.error());
        (*charge)->bind(1, delta).bind(2, id).bind(3, preview->kind);
        if (auto done = (*charge)->run(); !done) return fail(done.error());
    }
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return true;
}

}  // namespace quill::capture
