#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "core/clip_content.h"
#include "platform/images.h"

// Pictures and videos made on the spot, so that no large fixture lives in the tree.
namespace quill::test::media {

struct Decoded {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::string loader;  // e.g. "pngload_buffer"
};

std::optional<Decoded> decode(const Bytes& encoded);
// The pixel's bands, 0–255.
std::array<double, 4> pixel(const Bytes& encoded, int x, int y);

// Left half red, right half blue; `orientation` is the EXIF tag written (1 = upright).
Bytes halves_jpeg(int width, int height, int orientation = 1);
// A smooth colour gradient; `alpha` adds a transparent left half.
Bytes gradient_png(int width, int height, bool alpha = false);
Bytes grey_png(int width, int height);
// The gradient in another format, by file suffix (".webp", ".gif", ".heic", ".avif", ".tif").
Bytes gradient_as(const char* suffix, int width, int height);
Bytes cmyk_jpeg(int width, int height);
// `pages` pages of the same size, as one TIFF.
Bytes multi_page_tiff(int width, int page_height, int pages);
// An uncompressed 24-bit Windows bitmap, mid grey.
Bytes grey_bmp(int width, int height);

// Pictures whose header declares far more pixels than their bytes carry (or than any
// thumbnail needs), as a hostile or broken program may put them on the clipboard.
// A PNG of width × height grey pixels whose data ends after the zlib header: 47 bytes.
Bytes declared_png(int width, int height);
// A complete, valid PNG of width × height transparent black pixels, a few bytes a row.
Bytes blank_rgba_png(int width, int height);
// A baseline JPEG and an uncompressed TIFF that declare width × height over a few bytes of data.
Bytes declared_jpeg(int width, int height);
Bytes declared_tiff(int width, int height);

// Black text on white (or on transparency) centred in a picture of the given size.
platform::Picture text_picture(const std::string& text, int width, int height, bool transparent = false);
platform::Picture blank_picture(int width, int height);

void write_file(const std::filesystem::path& path, const Bytes& data);

struct VideoParams {
    int width = 320;
    int height = 240;
    int frames = 5;
    double rotation = 0;  // clockwise degrees the player turns the picture
    bool video = true;    // false: a sound track only
};
// A black baseline JPEG: a few bytes for every 64 pixels.
Bytes black_jpeg(int width, int height);
// A QuickTime file of one Motion JPEG frame: `jpeg`, of width × height.
bool make_mjpeg_video(const std::filesystem::path& path, const Bytes& jpeg, int width, int height);

// A small MPEG-4 video (left half red, right half blue) or a QuickTime sound file.
bool make_video(const std::filesystem::path& path, const VideoParams& spec);

}  // namespace quill::test::media
