#include "capture/save_worker.h"

#include <algorithm>

#include "capture/file_preview.h"
#include "capture/status_texts.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/allocator.h"
#include "store/save.h"

namespace quill::capture {
namespace {

bool has_file_reference(const ClipContent& items) {
    return std::any_of(items.begin(), items.end(), [](const ClipItem& item) {
        return std::any_of(item.representations.begin(), item.representations.end(), clip::is_file_reference);
    });
}

}  // namespace

// The size is asked for only after the thumbnail failed, to tell an oversized picture from one
// that fails for another reason. When the size can't be found either, the image doesn't count as
// too large.
CopyThumbnail copy_thumbnail(platform::ImageCodec& images, const ClipContent& items) {
    const Representation* image = clip::first_image(items);
    if (image == nullptr) return {};
    if (auto made = images.thumbnail(image->data, kClipThumbnailPixels)) return {std::move(*made), false};
    auto size = images.picture_size(image->data);
    return {{}, size && size->pixels() > platform::kMaxPicturePixels};
}

SaveWorker::SaveWorker(store::Connection history, Services services, CopyReceiver copies, StatusSender status,
                       PreviewWakeUpSender previews, RecognitionSender recognition)
    : history_(std::move(history)),
      services_(std::move(services)),
      copies_(std::move(copies)),
      status_(std::move(status)),
      previews_(std::move(previews)),
      recognition_(std::move(recognition)) {
    // No copy is lost to a reader that holds the history for a while.
    history_.set_busy_wait({kSaveBusyWait, std::chrono::seconds(2),
                            [status = status_] { (void)status.try_send(std::string(kHistoryBusy.get())); }});
}

void SaveWorker::run() {
    if (services_.remove_stale_drag_files) services_.remove_stale_drag_files();
    while (auto copy = copies_.receive()) {
        bool large = copy_bytes(*copy) >= kLargeCopyBytes;
        save(std::move(*copy));
        copy.reset();
        // The copy, its payload and the statements' buffers are gone: their pages go back too.
        if (large) release_free_memory();
    }
}

void SaveWorker::save(CapturedCopy copy) {
    CopyThumbnail thumbnail = copy_thumbnail(*services_.images, copy.items);
    // Asked before the save, which may let go of the content.
    bool files = has_file_reference(copy.items);
    bool picture = copy.recognize_text && clip::first_image(copy.items) != nullptr;
    auto outcome = save_waiting(copy, thumbnail.bytes);
    if (!outcome) {
        (void)status_.try_send(std::string(kSaveFailed.get()));
        return;
    }
    if (outcome->status != store::SaveStatus::Saved) {
        (void)status_.try_send(std::string(kNotSaved.get()));
        return;
    }

    if (thumbnail.too_large) (void)status_.try_send(std::string(kImageTooLarge.get()));

    // A re-copy of a stored clip counts as saved and is followed up the same way.
    if (files)
        (void)previews_.try_send(PreviewWakeUp{});
    else if (picture)
        (void)recognition_.try_send(outcome->id);
}

Result<store::SaveOutcome> SaveWorker::save_waiting(CapturedCopy& copy, std::span<const std::uint8_t> thumbnail) {
    // Out of descriptors (idle connections, another thread's files), the journal cannot be
    // opened: the copy waits for one to be closed as it waits for a busy history. The save's
    // transaction rolled back, so trying again stores it once. A content the save let go of
    // is gone (the journal was open by then, so that is rare).
    Clock& clock = *services_.clock;
    auto started = clock.monotonic();
    bool told = false;
    for (;;) {
        auto outcome = store::save_clip_releasing(history_, copy.items, store::ClipSource{copy.source, copy.bundle},
                                                  thumbnail, clock.now_ms());
        if (outcome || !store::is_out_of_descriptors(outcome.error()) || copy.items.empty()) return outcome;
        auto waited = clock.monotonic() - started;
        if (waited >= kSaveBusyWait) return outcome;
        if (!told && waited >= std::chrono::seconds(2)) {
            told = true;
            (void)status_.try_send(std::string(kOutOfDescriptors.get()));
        }
        clock.sleep_for(kDescriptorRetry);
    }
}

}  // namespace quill::capture
