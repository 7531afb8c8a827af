#pragma once

#include "platform/images.h"

namespace quill::platform::media {

// Video frames with FFmpeg: QuickTime and MPEG-4 files only, read from the local file
// alone (references to other files or URLs are never followed), encoded as JPEG.
class FfmpegVideoFrames final : public VideoFrames {
public:
    std::optional<Bytes> first_frame(const std::string& path, int max_width, int max_height) override;
};

}  // namespace quill::platform::media
