#pragma once

#include "platform/images.h"

namespace quill::platform::media {

// Thumbnails with libvips. Only the picture formats the clipboard carries are decoded
// (PNG, JPEG, GIF, WebP, TIFF, BMP, HEIF/AVIF); anything else gives nothing.
class VipsImageCodec final : public ImageCodec {
public:
    std::optional<Bytes> thumbnail(std::span<const std::uint8_t> data, int max_pixels) override;
    std::optional<Picture> thumbnail_picture(std::span<const std::uint8_t> data, int max_pixels) override;
    std::optional<Bytes> file_thumbnail(const std::string& path, int max_pixels, ImageEncoding encoding) override;
    std::optional<Bytes> convert(std::span<const std::uint8_t> data, ImageEncoding encoding) override;
};

// JPEG bytes, at the same quality as the thumbnails, of packed 8-bit RGB rows turned
// clockwise by `quarter_turns` × 90°.
std::optional<Bytes> encode_rgb_as_jpeg(std::span<const std::uint8_t> rgb, int width, int height, int quarter_turns);

}  // namespace quill::platform::media
