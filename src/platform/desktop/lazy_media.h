#pragma once

#include <memory>

#include "platform/images.h"

// Images, video frames, file checks and text recognition from the media module, which is
// loaded when one of them is first used; until then the process maps none of the media
// libraries. When the module cannot be loaded, each says so: no thumbnail, no frame, no local
// file, and recognition fails with the loader's reason.
namespace quill::platform::desktop {

std::unique_ptr<ImageCodec> lazy_image_codec();
std::unique_ptr<VideoFrames> lazy_video_frames();
std::unique_ptr<FileChecks> lazy_file_checks();
std::unique_ptr<TextRecognizer> lazy_text_recognizer();

}  // namespace quill::platform::desktop
