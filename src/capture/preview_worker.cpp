#include "capture/preview_worker.h"

#include "clip/payload.h"
#include "clip/privacy.h"
#include "store/file_previews.h"
#include "store/preferences.h"

namespace quill::capture {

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

    auto next = store::next_pending_preview(history_);
    if (!next) return fail(next.error());
    if (!*next) return false;
    const store::PendingPreview& pending = **next;
    auto content = clip::decode_payload(pending.payload);
    if (!content) return fail(content.error());

    std::optional<FilePreview> preview;
    if (!clip::is_ignored_app(preferences->ignored_apps, pending.bundle))
        for (const ClipItem& item : *content)
            if ((preview = file_preview(item, services_))) break;

    auto transaction = store::Transaction::begin(history_);
    if (!transaction) return fail(transaction.error());
    auto cleared = store::clear_pending_preview(history_, pending.id, pending.time);
    if (!cleared) return fail(cleared.error());
    if (*cleared && preview) {
        if (auto attached = store::attach_file_preview(history_, pending.id, preview->thumbnail, preview->kind);
            !attached)
            return fail(attached.error());
    }
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return true;
}

}  // namespace quill::capture
