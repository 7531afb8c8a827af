#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/clip_content.h"
#include "platform/images.h"

namespace quill::capture {

inline constexpr std::string_view kImagePreview = "image";
inline constexpr std::string_view kVideoPreview = "video";

inline constexpr int kFilePreviewPixels = 640;
inline constexpr int kFilePreviewSmallPixels = 300;
// A 640-pixel preview above this size is made again at 300 pixels.
inline constexpr std::size_t kFilePreviewMaxBytes = 393'216;

struct FilePreview {
    Bytes thumbnail;
    // kImagePreview or kVideoPreview.
    std::string kind;
};

// The platform services a file preview needs; none is owned.
struct FilePreviewServices {
    platform::ImageCodec* images = nullptr;
    platform::VideoFrames* videos = nullptr;
    platform::FileChecks* files = nullptr;
};


// The preview of the first file reference of the item that yields one: a thumbnail of
// a picture, or the first frame of a video. Files are opened only when they are local
// regular files with a known picture or video extension.
std::optional<FilePreview> file_preview(const ClipItem& item, const FilePreviewServices& services);

}  // namespace quill::capture
