#pragma once

#include <memory>

#include "platform/images.h"
#include "platform/clipboard_reader.h"

namespace quill::platform {

// What the capture's threads work with on a desktop.
struct CaptureServices {
    std::unique_ptr<ClipboardReader> clipboard_reader;
    std::unique_ptr<WindowTracker> window_tracker;
    std::unique_ptr<ImageCodec> images;
    std::unique_ptr<VideoFrames> videos;
    std::unique_ptr<FileChecks> files;
    std::unique_ptr<TextRecognizer> recognizer;
};

}  // namespace quill::platform
