#pragma once

#include <memory>

#include "platform/images.h"

// The media implementations as a module of their own: libvips, FFmpeg and Tesseract and the
// hundred-odd libraries they bring are mapped into a process only when the module is loaded,
// which a recorder that never meets an image or a file never does.
namespace quill::platform::media {

struct MediaModule {
    std::unique_ptr<ImageCodec> (*image_codec)();
    std::unique_ptr<VideoFrames> (*video_frames)();
    std::unique_ptr<FileChecks> (*file_checks)();
    std::unique_ptr<TextRecognizer> (*text_recognizer)();
};

// The name of the module's one entry point, which returns its MediaModule.
inline constexpr const char* kMediaModuleEntry = "quillstack_media_module";
using MediaModuleEntry = const MediaModule* (*)();

}  // namespace quill::platform::media
