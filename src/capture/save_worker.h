#pragma once

#include <functional>
#include <span>

#include "capture/capture_poll.h"
#include "capture/captured_copy.h"
#include "capture/preview_worker.h"
#include "capture/recognition_worker.h"
#include "core/channel.h"
#include "core/clock.h"
#include "platform/images.h"
#include "store/save.h"
#include "store/sqlite.h"

namespace quill::capture {

using CopyReceiver = Channel<CapturedCopy>::Receiver;

inline constexpr int kClipThumbnailPixels = 384;
// A copy waits this long for a history another connection keeps locked (a long search, another
// program's write) before it is given up; the user is told after the usual two seconds.
inline constexpr std::chrono::seconds kSaveBusyWait{30};
// A save that found no descriptor for its journal is tried again this often, as long.
inline constexpr std::chrono::milliseconds kDescriptorRetry{50};

// The thumbnail a copy is saved with: of its first image, when that decodes.
struct CopyThumbnail {
    Bytes bytes;
    // The image declares more pixels than any thumbnail is made from; the user is told.
    bool too_large = false;
};
CopyThumbnail copy_thumbnail(platform::ImageCodec& images, const ClipContent& items);

// The "quillstack-history" thread: stores each captured copy, in capture order, then
// wakes the file preview worker for files or asks for the text of a new image.
class SaveWorker {
public:
    struct Services {
        platform::ImageCodec* images = nullptr;
        Clock* clock = nullptr;
        // Called once at start (the drag folder's cleanup); may be empty.
        std::function<void()> remove_stale_drag_files;
    };

    SaveWorker(store::Connection history, Services services, CopyReceiver copies, StatusSender status,
               PreviewWakeUpSender previews, RecognitionSender recognition);

    // Until the capture channel closes.
    void run();
    // One copy with its follow-ups. A large copy's content goes as soon as it is stored.
    void save(CapturedCopy copy);

private:
    Result<store::SaveOutcome> save_waiting(CapturedCopy& copy, std::span<const std::uint8_t> thumbnail);

    store::Connection history_;
    Services services_;
    CopyReceiver copies_;
    StatusSender status_;
    PreviewWakeUpSender previews_;
    RecognitionSender recognition_;
};

}  // namespace quill::capture
