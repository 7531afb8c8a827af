#pragma once

#include "platform/images.h"

namespace quill::platform::media {

// What one picture may cost. The defaults suit the workers; tests narrow them.
struct ImageLimits {
    // Pictures whose header declares more are never decoded.
    std::uint64_t max_pixels = kMaxPicturePixels;
    // libvips' pixel memory, all threads together: a decode that goes past it is stopped.
    std::size_t max_memory = std::size_t{512} << 20;
};

// Thumbnails with libvips. Only the picture formats the clipboard carries are decoded
// (PNG, JPEG, GIF, WebP, TIFF, BMP, HEIF/AVIF); anything else gives nothing. A damaged or
// truncated picture gives nothing too, and libvips' warnings about it are not printed.
class VipsImageCodec final : public ImageCodec {
public:
    explicit VipsImageCodec(ImageLimits limits = {}) : limits_(limits) {}

    std::optional<PictureSize> picture_size(std::span<const std::uint8_t> data) override;
    std::optional<Bytes> thumbnail(std::span<const std::uint8_t> data, int max_pixels) override;
    std::optional<Picture> thumbnail_picture(std::span<const std::uint8_t> data, int max_pixels) override;
    std::optional<Bytes> file_thumbnail(const std::string& path, int max_pixels, ImageEncoding encoding) override;
    std::optional<Bytes> convert(std::span<const std::uint8_t> data, ImageEncoding encoding) override;

private:
    ImageLimits limits_;
};

// JPEG bytes, at the same quality as the thumbnails, of packed 8-bit RGB rows turned
// clockwise by `quarter_turns` × 90°.
std::optional<Bytes> encode_rgb_as_jpeg(std::span<const std::uint8_t> rgb, int width, int height, int quarter_turns);

}  // namespace quill::platform::media
