#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/clip_content.h"
#include "core/error.h"

namespace quill::platform {

// A decoded picture in 8-bit RGBA rows, for callers that analyse it (text recognition).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class ImageEncoding { Png, Jpeg };

// The most pixels a picture may declare for a thumbnail, a file preview or text recognition to be
// made of it: well above any camera's, far beyond what the largest thumbnail needs. A larger
// picture is refused from its header, before a single pixel is decoded, so that a few bytes that
// declare a vast picture cannot hold a worker for minutes or take gigabytes of memory.
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

struct PictureSize {
    int width = 0;
    int height = 0;
    std::uint64_t pixels() const { return std::uint64_t(width) * std::uint64_t(height); }
    bool operator==(const PictureSize&) const = default;
};

// Thumbnails of the first page or frame: the longer side is at most `max_pixels` (a
// smaller picture keeps its size), the image's orientation is applied, and nothing
// (never an error) comes back when the data does not decode or declares more than
// kMaxPicturePixels. Implementations may be called from several threads at once.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    // The size the picture's header declares (its first page), without decoding it.
    virtual std::optional<PictureSize> picture_size(std::span<const std::uint8_t> data) = 0;
    virtual std::optional<Bytes> thumbnail(std::span<const std::uint8_t> data, int max_pixels) = 0;  // PNG
    virtual std::optional<Picture> thumbnail_picture(std::span<const std::uint8_t> data, int max_pixels) = 0;
    virtual std::optional<Bytes> file_thumbnail(const std::string& path, int max_pixels, ImageEncoding encoding) = 0;
    // The whole picture in another format, orientation applied; nothing when it does not
    // decode, or when the implementation cannot encode.
    virtual std::optional<Bytes> convert(std::span<const std::uint8_t> /*data*/, ImageEncoding /*encoding*/) {
        return std::nullopt;
    }
};

// The frame at time 0 of a video file, rotation applied, fit into max_width × max_height
// (never enlarged), as JPEG; nothing for a file without a decodable video frame, or whose
// frames have more than kMaxPicturePixels.
class VideoFrames {
public:
    virtual ~VideoFrames() = default;
    virtual std::optional<Bytes> first_frame(const std::string& path, int max_width, int max_height) = 0;
};

// File checks made before a file is opened for a preview.
class FileChecks {
public:
    virtual ~FileChecks() = default;
    // Without following a symbolic link: a regular file on a local (not network) volume.
    virtual bool is_local_regular_file(const std::string& path) = 0;
};

// Lines of text found in a picture, in reading order, trimmed and never empty; none for
// a picture without text. An object is used from one thread at a time.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual Result<std::vector<std::string>> recognize(const Picture& picture) = 0;
    // Lets the engine and its language models go; the next picture starts them again.
    virtual void release() {}
};

}  // namespace quill::platform
