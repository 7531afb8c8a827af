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
    // A failed cycle (the history busy or unreadable) leaves its clip pending until the next wake-up.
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
    // Taken off the list before any of its files is opened: a file that wedges or crashes a
    // decoder is then tried once, not again at every start.
    auto claimed = store::clear_pending_preview(history_, pending.id, pending.time);
    if (!claimed) return fail(claimed.error());
    if (!*claimed) return true;

    // A damaged payload names no file to look at.
    auto content = clip::decode_payload(pending.payload);
    if (!content) return true;
    std::optional<FilePreview> preview;
    if (!clip::is_ignored_app(preferences->ignored_apps, pending.bundle))
        for (const ClipItem& item : *content)
            if ((preview = file_preview(item, services_))) break;
    if (!preview) return true;

    auto transaction = store::Transaction::begin(history_);
    if (!transaction) return fail(transaction.error());
    auto attached = store::attach_file_preview(history_, pending.id, pending.time, preview->thumbnail, preview->kind);
    if (!attached) return fail(attached.error());
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return true;
}

}  // namespace quill::capture
