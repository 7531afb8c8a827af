/*
 * Turns encoded pictures into size-bounded PNG, JPEG or RGBA results with libvips. The public
 * calls open a VipsCall bracket first; the ones that take encoded data then sniff its leading
 * bytes, read the header and, when they need pixels, check the declared size before building a
 * thumbnail. displayable() brings that thumbnail to 8-bit grey or sRGB, and an encoder or a memory
 * write pulls the pixels through under the memory cap. Images refer to the caller's bytes rather
 * than copying them, so the input must stay alive until the call returns. A failing step yields an
 * empty Image or nullopt, which the next step passes on.
 */
#include "platform/media/vips_image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/file_descriptor.h"

namespace quill::platform::media {
namespace {

using namespace std::string_view_literals;

// Warnings about damaged pictures would otherwise go to standard error, one per row of
// pixels: tens of thousands of lines for one bad copy.
void drop_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The static local runs the setup once, even when several threads arrive together, and keeps its
// result: a failed start is remembered and not tried again.
bool start_vips() {
    static const bool started = [] {
        if (VIPS_INIT("quillstack") != 0) {
            vips_error_clear();
            return false;
        }
        // Workers make one thumbnail at a time on a background thread. The operation
        // cache would also match a buffer by its address, which callers reuse.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        vips_cache_set_max_files(0);
        vips_concurrency_set(1);
        // Errors and critical messages are not in this mask, so they still reach GLib's default
        // handler.
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                                                      G_LOG_LEVEL_DEBUG),
                          drop_message, nullptr);
        return true;
    }();
    return started;
}

// Brackets one public call: vips keeps per-thread buffers that would otherwise stay
// behind on every thread that ever made a thumbnail.
class VipsCall {
public:
    // Declared first in each public function, so it is destroyed last, after the images and
    // sources of that call have been released.
    VipsCall() : ready_(start_vips()) {}
    ~VipsCall() {
        if (!ready_) return;
        // libvips appends failure texts to one shared buffer. Callers learn only that nothing came
        // back, so the text is dropped here instead of piling up.
        vips_error_clear();
        vips_thread_shutdown();
    }
    VipsCall(const VipsCall&) = delete;
    VipsCall& operator=(const VipsCall&) = delete;

    bool ready() const { return ready_; }

private:
    bool ready_;
};

// One reference to a GObject (an image or a source).
template <class T>
class Owned {
public:
    Owned() = default;
    // Takes over the caller's reference without adding one; the destructor gives it back.
    explicit Owned(T* object) : object_(object) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        // Without this test a self-move would release the object and leave the pointer null.
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    T* get() const { return object_; }
    // For libvips output parameters, which overwrite the pointer without releasing what it held.
    // Because the old object goes first, one Owned must not be both input and output of an
    // operation; hence the separate `out` variables below.
    T** out() {
        reset();
        return &object_;
    }
    explicit operator bool() const { return object_ != nullptr; }

private:
    void reset() {
        if (object_ != nullptr) g_object_unref(object_);
        object_ = nullptr;
    }

    T* object_ = nullptr;
};

using Image = Owned<VipsImage>;

// Enough for every signature below and for 12 compatible HEIF brands: four bytes each at offsets
// 16 to 60.
constexpr std::size_t kSniffBytes = 64;

bool starts_with_at(std::span<const std::uint8_t> head, std::size_t at, std::string_view magic) {
    if (head.size() < at + magic.size()) return false;
    // char may be signed, so '\xFF' could compare as -1 against 255 without the cast.
    return std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool is_heif_brand(std::span<const std::uint8_t> head, std::size_t at) {
    static constexpr std::array brands{"heic"sv, "heix"sv, "hevc"sv, "hevx"sv, "heim"sv,
                                       "heis"sv, "mif1"sv, "msf1"sv, "avif"sv, "avis"sv};
    return std::ranges::any_of(brands, [&](std::string_view brand) { return starts_with_at(head, at, brand); });
}

// Only picture formats reach the decoders: libvips would otherwise hand unknown data
// to ImageMagick, PDF, SVG and matrix loaders, which have no place on a clipboard.
bool is_picture_data(std::span<const std::uint8_t> head) {
    if (starts_with_at(head, 0, "\xFF\xD8\xFF"sv)) return true;
    if (starts_with_at(head, 0, "\x89PNG\r\n\x1A\n"sv)) return true;
    if (starts_with_at(head, 0, "GIF87a"sv) || starts_with_at(head, 0, "GIF89a"sv)) return true;
    // Bytes 4 to 7 hold the length of the RIFF data, so they are skipped.
    if (starts_with_at(head, 0, "RIFF"sv) && starts_with_at(head, 8, "WEBP"sv)) return true;
    // The sv suffix keeps the zero byte in the signature; a plain C string would end before it.
    if (starts_with_at(head, 0, "II*\0"sv) || starts_with_at(head, 0, "MM\0*"sv)) return true;
    if (starts_with_at(head, 0, "II+\0"sv) || starts_with_at(head, 0, "MM\0+"sv)) return true;
    if (starts_with_at(head, 0, "BM"sv)) return true;
    if (starts_with_at(head, 4, "ftyp"sv)) {
        // Major brand, then the compatible brands after the minor version.
        if (is_heif_brand(head, 8)) return true;
        // The box opens with its own length as a big-endian 32-bit number. For 00 00 00 18 that is
        // 24, so the loop looks at offsets 16 and 20 and stops where the box ends. A length of 0
        // or 1 runs no loop, and the major brand alone decides.
        std::size_t box = head.size() >= 4 ? (std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 |
                                              std::size_t{head[2]} << 8 | std::size_t{head[3]})
                                           : 0;
        for (std::size_t at = 16; at + 4 <= std::min(box, head.size()); at += 4) {
            if (is_heif_brand(head, at)) return true;
        }
    }
    return false;
}

// For the loader a thumbnail opens: its own fail_on option does not reach it.
constexpr const char* kStopAtTruncation = "fail_on=truncated";

// The upper bound is inclusive because convert() passes VIPS_MAX_COORD itself.
bool valid_size(int max_pixels) { return max_pixels > 0 && max_pixels <= VIPS_MAX_COORD; }

std::optional<PictureSize> size_of(const Image& header) {
    // An empty Image, from refused data or a failed open, becomes nullopt here, so callers need
    // not test the header themselves.
    if (!header) return std::nullopt;
    PictureSize size{vips_image_get_width(header.get()), vips_image_get_height(header.get())};
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

// Only the header is read: libvips decodes pixels when they are asked for, and then
// front to back, stopping at the first sign that the data is cut short.
Image open_header(std::span<const std::uint8_t> data) {
    // An empty span is handled too: no signature matches it, and the result is an empty Image.
    if (!is_picture_data(data.first(std::min(data.size(), kSniffBytes)))) return Image();
    // The image points into `data` without copying it, so the bytes must outlive the image.
    return Image(vips_image_new_from_buffer(data.data(), data.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                            VIPS_FAIL_ON_TRUNCATED, nullptr));
}

bool within(const ImageLimits& limits, const std::optional<PictureSize>& size) {
    // A missing size counts as outside the limits, so one test covers unreadable headers and
    // oversized pictures. A picture with exactly max_pixels passes.
    return size && size->pixels() <= limits.max_pixels;
}

// A computation that takes libvips' pixel memory past the cap is stopped, and fails.
void stop_past_cap(VipsImage* image, VipsProgress*, gpointer cap) {
    // The tracked figure covers the whole process, so pixel memory held by other threads counts
    // against this picture as well. The kill flag makes the running computation return an error to
    // its sink.
    if (vips_tracked_get_mem() > *static_cast<const std::size_t*>(cap)) vips_image_set_kill(image, TRUE);
}

// Watches the image a sink is about to compute.
VipsImage* capped(VipsImage* image, const ImageLimits& limits) {
    // Without progress reporting libvips does not emit "eval", and the cap would never be looked
    // at.
    vips_image_set_progress(image, TRUE);
    // The handler keeps a bare pointer to max_memory, so `limits` must outlive the computation.
    // The codec's member and the static limits for frames both do. The cast only fits gpointer;
    // the handler reads the value and does not write it.
    g_signal_connect(image, "eval", G_CALLBACK(stop_past_cap), const_cast<std::size_t*>(&limits.max_memory));
    return image;
}

Image thumbnail_of_buffer(std::span<const std::uint8_t> data, int max_pixels, const ImageLimits& limits) {
    // The declared size is checked before the thumbnail call can decode pixels. The header image
    // is a temporary and is gone once this test ends.
    if (!valid_size(max_pixels) || !within(limits, size_of(open_header(data)))) return Image();
    // vips reads the buffer but takes it as non-const.
    void* buffer = const_cast<std::uint8_t*>(data.data());
    Image out;
    // The same number for width and height makes a square box that the picture is fitted into:
    // with 400, a 4000×3000 picture becomes 400×300. VIPS_SIZE_DOWN leaves a 100×80 picture at its
    // own size.
    if (vips_thumbnail_buffer(buffer, data.size(), out.out(), max_pixels, "height", max_pixels, "size", VIPS_SIZE_DOWN,
                              "option_string", kStopAtTruncation, nullptr) != 0) {
        return Image();
    }
    return out;
}

// 8-bit sRGB or grey, with alpha when the picture has it: what PNG and JPEG can hold.
Image displayable(Image image) {
    // The image must not be empty; callers test that first. Fewer than three bands means grey,
    // perhaps with alpha, and stays grey, so a grey picture is not stored as three equal channels.
    // An interpretation libvips cannot convert is passed on to the steps below.
    if (vips_colourspace_issupported(image.get())) {
        VipsInterpretation target =
            vips_image_get_bands(image.get()) < 3 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
        Image out;
        if (vips_colourspace(image.get(), out.out(), target, nullptr) != 0) return Image();
        // Dropping the old image here is fine: the new one holds its own reference to the image it
        // is computed from.
        image = std::move(out);
    }
    if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
        Image out;
        // A cast clips values to 0..255 and does not rescale them.
        if (vips_cast_uchar(image.get(), out.out(), nullptr) != 0) return Image();
        image = std::move(out);
    }
    // Neither output format holds more than four channels: of six bands, 0 to 3 are kept.
    if (vips_image_get_bands(image.get()) > 4) {
        Image out;
        if (vips_extract_band(image.get(), out.out(), 0, "n", 4, nullptr) != 0) return Image();
        image = std::move(out);
    }
    return image;
}

// Takes ownership of a buffer allocated by GLib: the bytes are copied into the result and the
// buffer is freed, so the caller must not touch it again.
Bytes take_buffer(void* buffer, std::size_t length) {
    const auto* begin = static_cast<const std::uint8_t*>(buffer);
    Bytes bytes(begin, begin + length);
    g_free(buffer);
    return bytes;
}

std::optional<Bytes> encode_png(VipsImage* image, const ImageLimits& limits) {
    void* buffer = nullptr;
    std::size_t length = 0;
    // "strip" leaves metadata such as EXIF out of the saved bytes. This call is also where pixels
    // still pending are computed, so the cap is attached to exactly this image.
    if (vips_pngsave_buffer(capped(image, limits), &buffer, &length, "strip", TRUE, nullptr) != 0) return std::nullopt;
    return take_buffer(buffer, length);
}

std::optional<Bytes> encode_jpeg(VipsImage* image, const ImageLimits& limits) {
    Image flat;
    // JPEG has no alpha channel. Blending over white keeps transparent areas from turning black.
    if (vips_image_hasalpha(image)) {
        // One value serves every band, so the same array works for grey and for RGB.
        VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
        int status = vips_flatten(image, flat.out(), "background", white, nullptr);
        // The operation took its own reference, so ours is released before the status is examined,
        // on success and failure alike.
        vips_area_unref(VIPS_AREA(white));
        if (status != 0) return std::nullopt;
        // From here `image` borrows from `flat`, which lives until the function returns.
        image = flat.get();
    }
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_jpegsave_buffer(capped(image, limits), &buffer, &length, "strip", TRUE, nullptr) != 0) return std::nullopt;
    return take_buffer(buffer, length);
}

std::optional<Bytes> encode(Image thumbnail, ImageEncoding encoding, const ImageLimits& limits) {
    // Lets callers hand over the result of thumbnail_of_buffer without testing it.
    if (!thumbnail) return std::nullopt;
    Image image = displayable(std::move(thumbnail));
    if (!image) return std::nullopt;
    return encoding == ImageEncoding::Png ? encode_png(image.get(), limits) : encode_jpeg(image.get(), limits);
}

}  // namespace

std::optional<PictureSize> VipsImageCodec::picture_size(std::span<const std::uint8_t> data) {
    VipsCall call;
    if (!call.ready()) return std::nullopt;
    // The size is reported as the header stores it, and limits_ does not apply: a picture too
    // large for a thumbnail still has a size.
    return size_of(open_header(data));
}

std::optional<Bytes> VipsImageCodec::thumbnail(std::span<const std::uint8_t> data, int max_pixels) {
    VipsCall call;
    if (!call.ready()) return std::nullopt;
    return encode(thumbnail_of_buffer(data, max_pixels, limits_), ImageEncoding::Png, limits_);
}

// Goes through the same steps as thumbnail(), but ends in raw RGBA, so grey and missing alpha have
// to be filled in: one band grows to three and then four, grey with alpha goes from two to four,
// and RGBA stays as it is.
std::optional<Picture> VipsImageCodec::thumbnail_picture(std::span<const std::uint8_t> data, int max_pixels) {
    VipsCall call;
    if (!call.ready()) return std::nullopt;
    Image thumbnail = thumbnail_of_buffer(data, max_pixels, limits_);
    if (!thumbnail) return std::nullopt;
    Image image = displayable(std::move(thumbnail));
    if (!image) return std::nullopt;
    if (vips_image_get_bands(image.get()) < 3) {
        Image out;
        if (vips_colourspace(image.get(), out.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0) return std::nullopt;
        image = std::move(out);
    }
    if (vips_image_get_bands(image.get()) == 3) {
        Image out;
        if (vips_addalpha(image.get(), out.out(), nullptr) != 0) return std::nullopt;
        image = std::move(out);
    }
    // Pictures whose colours could not be converted may arrive with other layouts; they are
    // refused here, before the pixels are computed.
    if (vips_image_get_bands(image.get()) != 4 || vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
        return std::nullopt;
    }

    std::size_t length = 0;
    void* pixels = vips_image_write_to_memory(capped(image.get(), limits_), &length);
    if (pixels == nullptr) return std::nullopt;
    Picture picture;
    picture.width = vips_image_get_width(image.get());
    picture.height = vips_image_get_height(image.get());
    picture.rgba = take_buffer(pixels, length);
    // The buffer must be exactly four bytes per pixel, 480000 for 400×300. The sides are widened
    // before multiplying so that the product is not computed in int.
    if (picture.rgba.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4) return std::nullopt;
    return picture;
}

std::optional<Bytes> VipsImageCodec::convert(std::span<const std::uint8_t> data, ImageEncoding encoding) {
    VipsCall call;
    if (!call.ready()) return std::nullopt;
    // A "thumbnail" as large as any picture may be: the whole picture, turned upright.
    return encode(thumbnail_of_buffer(data, VIPS_MAX_COORD, limits_), encoding, limits_);
}

std::optional<Bytes> VipsImageCodec::file_thumbnail(const std::string& path, int max_pixels, ImageEncoding encoding) {
    VipsCall call;
    if (!call.ready() || !valid_size(max_pixels)) return std::nullopt;

    // Not through a symbolic link, and never waiting on a pipe put where the file was.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::nullopt;
    struct stat status {};
    // Asking the open descriptor, not the path, ties the answer to the very file that is read
    // below, even if the path is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::array<std::uint8_t, kSniffBytes> head{};
    // pread leaves the file offset alone, so the sniff does not consume bytes the sources need.
    ssize_t got = ::pread(file.get(), head.data(), head.size(), 0);
    // Only the bytes really read are examined. The rest of `head` is zero, and a three-byte file
    // "II*" would otherwise pass as a TIFF.
    if (got <= 0 || !is_picture_data(std::span(head).first(static_cast<std::size_t>(got)))) return std::nullopt;

    // Each source keeps a duplicate of the descriptor.
    {
        // The scope releases the header image and its source before the thumbnail opens its own.
        Owned<VipsSource> header_source(vips_source_new_from_descriptor(file.get()));
        if (!header_source) return std::nullopt;
        Image header(vips_image_new_from_source(header_source.get(), "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                                VIPS_FAIL_ON_TRUNCATED, nullptr));
        if (!within(limits_, size_of(header))) return std::nullopt;
    }
    Owned<VipsSource> source(vips_source_new_from_descriptor(file.get()));
    if (!source) return std::nullopt;
    Image thumbnail;
    // The same square box and stop at truncation as in thumbnail_of_buffer, reading from the
    // descriptor instead of memory.
    if (vips_thumbnail_source(source.get(), thumbnail.out(), max_pixels, "height", max_pixels, "size", VIPS_SIZE_DOWN,
                              "option_string", kStopAtTruncation, nullptr) != 0) {
        return std::nullopt;
    }
    return encode(std::move(thumbnail), encoding, limits_);
}

std::optional<Bytes> encode_rgb_as_jpeg(std::span<const std::uint8_t> rgb, int width, int height, int quarter_turns) {
    VipsCall call;
    if (!call.ready() || width <= 0 || height <= 0) return std::nullopt;
    // Three bytes per pixel without row padding: 640×480 needs 921600. A shorter buffer is
    // refused; bytes beyond that are ignored.
    std::size_t size = std::size_t(width) * std::size_t(height) * 3;
    if (rgb.size() < size) return std::nullopt;

    // The pixels are not copied, so `rgb` must stay valid until the JPEG has been written.
    Image image(vips_image_new_from_memory(rgb.data(), size, width, height, 3, VIPS_FORMAT_UCHAR));
    if (!image) return std::nullopt;
    static constexpr std::array angles{VIPS_ANGLE_D0, VIPS_ANGLE_D90, VIPS_ANGLE_D180, VIPS_ANGLE_D270};
    // In C++ a negative number keeps its sign under %, so 4 is added before the second one: -1
    // gives 3, a turn of 270°, and 5 gives 1, a turn of 90°.
    VipsAngle angle = angles[static_cast<std::size_t>(((quarter_turns % 4) + 4) % 4)];
    if (angle != VIPS_ANGLE_D0) {
        Image turned;
        if (vips_rot(image.get(), turned.out(), angle, nullptr) != 0) return std::nullopt;
        image = std::move(turned);
    }
    // Only the default memory cap is used here; the pixel count is not compared with max_pixels.
    // Static, because the progress handler keeps a pointer into it.
    static const ImageLimits kFrameLimits;
    return encode_jpeg(image.get(), kFrameLimits);
}

}  // namespace quill::platform::media
