#include <cstdlib>

#include "platform/media/vips_image_codec.h"

// Whatever a clipboard owner sends as a picture. The pixel budget keeps each input's work and
// memory bounded: run with -rss_limit_mb and -timeout to hold it to that.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static quill::platform::media::VipsImageCodec codec;
    std::span<const std::uint8_t> input(data, size);
    auto declared = codec.picture_size(input);
    auto thumbnail = codec.thumbnail(input, 384);
    if (thumbnail && (!declared || declared->pixels() > quill::platform::kMaxPicturePixels)) std::abort();
    if (auto picture = codec.thumbnail_picture(input, 256)) {
        if (picture->width <= 0 || picture->height <= 0 || picture->width > 256 || picture->height > 256 ||
            picture->rgba.size() != std::size_t(picture->width) * std::size_t(picture->height) * 4)
            std::abort();
    }
    return 0;
}
