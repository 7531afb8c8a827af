#pragma once

#include <functional>

#include "capture/file_preview.h"
#include "core/channel.h"
#include "core/error.h"
#include "store/sqlite.h"

namespace quill::capture {

// "Look for pending file previews": one waiting signal is as good as several.
struct PreviewWakeUp {};
using PreviewWakeUpSender = Channel<PreviewWakeUp>::Sender;
using PreviewWakeUpReceiver = Channel<PreviewWakeUp>::Receiver;

// The "quillstack-previews" thread: on each wake-up, gives every pending file clip,
// newest first, the thumbnail of its first picture or the first frame of its first video.
class PreviewWorker {
public:
    PreviewWorker(store::Connection history, FilePreviewServices services, PreviewWakeUpReceiver wake_ups);

    // Until the wake-up channel closes.
    void run();
    // The work of one wake-up: cycles until no clip is pending, recording is paused or a
    // cycle fails.
    void handle_wake_up();
    // One pending clip; false when there was none or nothing more should be done now.
    Result<bool> preview_next();

private:
    store::Connection history_;
    FilePreviewServices services_;
    PreviewWakeUpReceiver wake_ups_;
};

}  // namespace quill::capture
