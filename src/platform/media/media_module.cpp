/*
 * Exposes the media implementations through one exported function, which returns a constant table
 * of factories. A factory call makes a new object that the caller owns.
 */
#include "platform/media/media_module.h"

#include "platform/media/ffmpeg_video_frames.h"
#include "platform/media/local_file_checks.h"
#include "platform/media/tesseract_recognizer.h"
#include "platform/media/vips_image_codec.h"

namespace quill::platform::media {
namespace {

// Matched to the fields of MediaModule by position, so the order here must follow the struct.
const MediaModule kModule{
    [] -> std::unique_ptr<ImageCodec> { return std::make_unique<VipsImageCodec>(); },
    [] -> std::unique_ptr<VideoFrames> { return std::make_unique<FfmpegVideoFrames>(); },
    [] -> std::unique_ptr<FileChecks> { return std::make_unique<LocalFileChecks>(); },
    [] -> std::unique_ptr<TextRecognizer> { return std::make_unique<TesseractRecognizer>(); },
};

}  // namespace
}  // namespace quill::platform::media

// C linkage keeps the name unmangled; it must stay spelled as in kMediaModuleEntry.
extern "C" __attribute__((visibility("default"))) const quill::platform::media::MediaModule* quillstack_media_module() {
    return &quill::platform::media::kModule;
}
