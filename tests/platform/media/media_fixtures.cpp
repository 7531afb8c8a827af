/*
 * Builds small pictures, videos and sound files for tests, and reads encoded pictures back for
 * checking. The drawn pictures start as raw pixels, which from_pixels wraps as a libvips image and
 * save encodes; decode and pixel go the other way through open. The declared and blank PNG, the
 * BMP, the JPEG and the TIFF with fixed headers are written byte by byte, so that their headers
 * can claim any size without a matching pixel buffer. Both video makers drive FFmpeg in its
 * required order: stream parameters, header, packets, trailer. libvips is shared by the whole
 * process and is started on first use by start_vips. The libvips makers throw on failure, while
 * the video makers return false.
 */
#include "media_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}
#include <vips/vips.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace quill::test::media {
namespace {

// Must run before any other libvips call, so each helper that creates an image calls it first. The
// static initialiser runs once even with several threads, and its result is kept: after a failed
// start every later call throws again without a retry.
void start_vips() {
    // One worker, as the codec runs it: every libvips worker thread takes a malloc arena of its
    // own (64 MiB of address space) and a stack, and the pictures are made in every test
    // process, the bounded children included, before any test body runs.
    static const bool started = [] {
        if (VIPS_INIT("quillstack-tests") != 0) return false;
        vips_concurrency_set(1);
        return true;
    }();
    if (!started) throw std::runtime_error("libvips did not start");
}

// libvips images are reference-counted GObjects, so this drops one reference rather than
// destroying the image outright. An operation that still uses the image holds a reference of its
// own.
struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, ImageUnref>;

// The buffer must hold width × height × bands bytes, row after row with the bands interleaved.
// libvips takes its own copy, so the caller's vector may go away before the image does.
Image from_pixels(const Bytes& pixels, int width, int height, int bands) {
    start_vips();
    Image image(vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, bands, VIPS_FORMAT_UCHAR));
    if (!image) throw std::runtime_error(vips_error_buffer());
    return image;
}

// Takes ownership of a buffer allocated by libvips: the bytes are copied out and the original goes
// back to g_free, the allocator it came from.
Bytes take(void* buffer, std::size_t length) {
    const auto* begin = static_cast<const std::uint8_t*>(buffer);
    Bytes bytes(begin, begin + length);
    g_free(buffer);
    return bytes;
}

// The suffix selects the encoder and may carry its options in brackets, as in ".jpg[Q=92]". Lazy
// operations are evaluated here, so an error in an earlier step can first show up at this call.
Bytes save(VipsImage* image, const char* suffix) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr) != 0) {
        throw std::runtime_error(vips_error_buffer());
    }
    return take(buffer, length);
}

// The image reads from the encoded bytes in place and on demand, so they must outlive it. Bytes
// that no loader accepts give an empty Image, not an exception.
Image open(const Bytes& encoded) {
    start_vips();
    VipsImage* image = vips_image_new_from_buffer(encoded.data(), encoded.size(), "", nullptr);
    // The error buffer is global and accumulates text; without this, a rejected picture would leak
    // its message into the next exception built from vips_error_buffer.
    if (image == nullptr) vips_error_clear();
    return Image(image);
}

}  // namespace

// Asks only for header fields and requests no pixel, so a result does not prove that the pixel
// data is intact. The loader name belongs to the image and is copied into the string before the
// image is released.
std::optional<Decoded> decode(const Bytes& encoded) {
    Image image = open(encoded);
    if (!image) return std::nullopt;
    const char* loader = nullptr;
    vips_image_get_string(image.get(), "vips-loader", &loader);
    return Decoded{vips_image_get_width(image.get()), vips_image_get_height(image.get()),
                   vips_image_get_bands(image.get()), loader != nullptr ? loader : ""};
}

// An undecodable picture or a point outside it gives four zeros, the same as a transparent black
// pixel. Bands the picture lacks stay 0, so a pixel of grey_png reads as {90, 0, 0, 0}.
std::array<double, 4> pixel(const Bytes& encoded, int x, int y) {
    std::array<double, 4> out{};
    Image image = open(encoded);
    if (!image) return out;
    double* values = nullptr;
    int count = 0;
    // On success the array is allocated by libvips and must be freed here.
    if (vips_getpoint(image.get(), &values, &count, x, y, nullptr) != 0) return out;
    for (int i = 0; i < count && i < 4; ++i) out[static_cast<std::size_t>(i)] = values[i];
    g_free(values);
    return out;
}

Bytes halves_jpeg(int width, int height, int orientation) {
    Bytes rgb(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            // Integer division gives an odd column to the blue side: at width 5, columns 0 and 1
            // are red and 2 to 4 are blue.
            bool left = x < width / 2;
            p[0] = left ? 230 : 20;
            p[1] = 20;
            p[2] = left ? 20 : 230;
        }
    }
    Image image = from_pixels(rgb, width, height, 3);
    // Only the metadata changes; the pixels are stored unturned, and a reader has to apply the
    // orientation itself.
    vips_image_set_int(image.get(), "orientation", orientation);
    return save(image.get(), ".jpg[Q=92]");
}

Bytes gradient_png(int width, int height, bool alpha) {
    int bands = alpha ? 4 : 3;
    Bytes pixels(std::size_t(width) * std::size_t(height) * std::size_t(bands));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bands)];
            // Scales so that the last column is exactly 255: a width of 3 gives 0, 127, 255. The
            // max keeps a one-pixel side from dividing by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = 128;
            // Colour is kept under the transparent half, so dropping the alpha band would show the
            // gradient there, not black.
            if (alpha) p[3] = x < width / 2 ? 0 : 255;
        }
    }
    Image image = from_pixels(pixels, width, height, bands);
    return save(image.get(), ".png");
}

Bytes gradient_as(const char* suffix, int width, int height) {
    Bytes png = gradient_png(width, height);  // read lazily: it must outlive the image
    // Declared after png and therefore destroyed before it, which keeps the lazily read bytes
    // valid through the save below.
    Image image = open(png);
    if (!image) throw std::runtime_error("gradient did not decode");
    return save(image.get(), suffix);
}

Bytes grey_png(int width, int height) {
    Bytes pixels(std::size_t(width) * std::size_t(height), 90);
    Image image = from_pixels(pixels, width, height, 1);
    return save(image.get(), ".png");
}

Bytes cmyk_jpeg(int width, int height) {
    Bytes pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0;        // cyan
        pixels[i + 1] = 200;  // magenta
        pixels[i + 2] = 200;  // yellow
        pixels[i + 3] = 0;    // black
    }
    Image image = from_pixels(pixels, width, height, 4);
    VipsImage* cmyk = nullptr;
    // Four raw bands do not say that they are inks. The copy changes the interpretation tag, not
    // the pixel values, and the tag is what makes the JPEG saver write them as CMYK.
    if (vips_copy(image.get(), &cmyk, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr) != 0) {
        throw std::runtime_error(vips_error_buffer());
    }
    Image owned(cmyk);
    return save(owned.get(), ".jpg");
}

Bytes multi_page_tiff(int width, int page_height, int pages) {
    Bytes pixels(std::size_t(width) * std::size_t(page_height) * std::size_t(pages) * 3);
    // The byte pattern runs on across pages, so they differ in content: with 10 × 10 pages the
    // second starts at byte 300, which holds 300 % 251 = 49, while the first starts with 0.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 251);
    // libvips handles a multi-page picture as one tall strip. Three pages of 10 × 10 become a 10 ×
    // 30 image, and the page-height field set below tells the TIFF saver where to cut it; the
    // height must be a multiple of it.
    Image image = from_pixels(pixels, width, page_height * pages, 3);
    vips_image_set_int(image.get(), "page-height", page_height);
    return save(image.get(), ".tif");
}

Bytes grey_bmp(int width, int height) {
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16, while
    // width 4 needs 12 and stays at 12.
    std::size_t row = (std::size_t(width) * 3 + 3) / 4 * 4;
    std::size_t data_size = row * std::size_t(height);
    Bytes out;
    // BMP fields are little-endian. The casts keep the low eight bits, and put32 builds on this by
    // writing its low half first.
    auto put16 = [&](unsigned v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    // Total file size: a 14-byte file header and a 40-byte info header come to 54 bytes, which is
    // also the pixel data offset written two fields later.
    put32(static_cast<std::uint32_t>(54 + data_size));
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(width));
    put32(static_cast<std::uint32_t>(height));
    put16(1);
    put16(24);
    put32(0);
    put32(static_cast<std::uint32_t>(data_size));
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // Fills the padding with the same value as the pixels, which does no harm because readers skip
    // it.
    out.resize(out.size() + data_size, 128);
    return out;
}

// Renders the text as a one-band coverage mask (0 is no ink, 255 full ink) and blends it into the
// middle of an RGBA picture. Text larger than the picture is cut at the right and bottom.
platform::Picture text_picture(const std::string& text, int width, int height, bool transparent) {
    start_vips();
    VipsImage* mask_image = nullptr;
    if (vips_text(&mask_image, text.c_str(), "font", "DejaVu Sans 14", "dpi", 300, "width", width * 9 / 10, nullptr) !=
        0) {
        throw std::runtime_error(vips_error_buffer());
    }
    Image mask(mask_image);
    // Wrapping does not bound the mask: a long word can be wider than the wrap width, and many
    // lines can be taller than the picture. Clamping both sides keeps left and top from going
    // negative and the writes below inside the pixel buffer.
    int mask_width = std::min(vips_image_get_width(mask.get()), width);
    int mask_height = std::min(vips_image_get_height(mask.get()), height);
    std::size_t length = 0;
    auto* coverage = static_cast<std::uint8_t*>(vips_image_write_to_memory(mask.get(), &length));
    // The unclamped width, because rows in the mask's memory keep their full length even when only
    // part of each is drawn.
    int stride = vips_image_get_width(mask.get());

    platform::Picture picture = transparent
                                    ? platform::Picture{width, height, Bytes(std::size_t(width) * height * 4, 0)}
                                    : blank_picture(width, height);
    int left = (width - mask_width) / 2;
    int top = (height - mask_height) / 2;
    for (int y = 0; y < mask_height; ++y) {
        for (int x = 0; x < mask_width; ++x) {
            std::uint8_t ink = coverage[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
            std::uint8_t* p = &picture.rgba[(std::size_t(y + top) * std::size_t(width) + std::size_t(x + left)) * 4];
            if (transparent) {
                // The picture began as all zeros, so setting alpha alone gives black text with
                // soft edges.
                p[3] = ink;
            } else {
                // Blends black over white: ink 200 leaves grey 55. Alpha stays at the 255 set by
                // blank_picture.
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(255 - ink);
            }
        }
    }
    g_free(coverage);
    return picture;
}

namespace {

// PNG stores its integers, and zlib its closing checksum, with the highest byte first.
void put_be32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes the lowest byte first; anything above the given byte count is dropped, so a two-byte
// field holds at most 65535.
void put_le(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length counts the data alone, but the checksum covers the four type letters as well, which
// is why the two are joined first. An empty chunk still takes 12 bytes.
void png_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

Bytes png_header(int width, int height, std::uint8_t colour_type) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(width));
    put_be32(ihdr, static_cast<std::uint32_t>(height));
    // Eight bits per channel and the colour type (0 grey, 6 RGBA), then the default compression,
    // filter and no interlacing.
    ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    return out;
}

}  // namespace

Bytes declared_png(int width, int height) {
    Bytes out = png_header(width, height, 0);
    png_chunk(out, "IDAT", Bytes{0x78, 0x9C});
    return out;
}

Bytes blank_rgba_png(int width, int height) {
    // After a full flush the compressor starts afresh, so every row of zeros compresses
    // to the same bytes: compress one row, repeat it.
    std::size_t row_size = 1 + std::size_t(width) * 4;
    Bytes row(row_size, 0);
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) throw std::runtime_error("zlib did not start");
    // The calls share one stream, so their order matters: the first output also carries the zlib
    // header, the second is a bare row that can be repeated, and the last closes the stream. The
    // 1024 spare bytes leave room for a single deflate call to finish.
    auto compress = [&](Bytes* input, int flush) {
        Bytes out(row_size + 1024);
        stream.next_in = input ? input->data() : nullptr;
        stream.avail_in = input ? static_cast<uInt>(input->size()) : 0;
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    Bytes head = compress(&row, Z_FULL_FLUSH);  // the zlib header, then the first row
    Bytes again = compress(&row, Z_FULL_FLUSH);
    Bytes tail = compress(nullptr, Z_FINISH);
    deflateEnd(&stream);
    // The trailer's checksum must cover every row, not the two compressed here.
    tail.resize(tail.size() - 4);
    std::uint64_t total = std::uint64_t(row_size) * std::uint64_t(height);
    // Adler-32 keeps a byte sum starting at 1 and a running total of that sum. Zeros leave the
    // first at 1, and the second grows by 1 per byte, modulo 65521. A 2 × 3 picture has 3 rows of
    // 9 bytes, so the total is 27 and the checksum 0x001B0001.
    std::uint32_t adler = static_cast<std::uint32_t>(total % 65521) << 16 | 1;

    Bytes data = std::move(head);
    // Starts at 1 because head already holds the first row.
    for (int y = 1; y < height; ++y) data.insert(data.end(), again.begin(), again.end());
    data.insert(data.end(), tail.begin(), tail.end());
    put_be32(data, adler);
    Bytes out = png_header(width, height, 6);
    png_chunk(out, "IDAT", data);
    png_chunk(out, "IEND", {});
    return out;
}

// Height and width go into 16-bit fields, height first and high byte first: 300 is written as
// 0x01, 0x2C. A side above 65535 would lose its upper bits.
Bytes declared_jpeg(int width, int height) {
    Bytes out{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    // One quantisation step of 1 for each of the 64 coefficients; with the length field and table
    // number they make up the segment's declared 0x43 = 67 bytes.
    out.insert(out.end(), 64, 1);
    // One grey component, one Huffman code in each table.
    out.insert(out.end(),
               {0xFF, 0xC0, 0x00, 0x0B, 0x08, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 0x01, 0x01, 0x11, 0x00});
    // Table 0x00 is for DC values and 0x10 for AC. The 16 counts (two here, 14 zeros next) allow
    // one code, two bits long, and it stands for symbol 0.
    for (std::uint8_t table : {0x00, 0x10}) {
        out.insert(out.end(), {0xFF, 0xC4, 0x00, 0x14, table, 0x00, 0x01});
        out.insert(out.end(), 14, 0);
        out.push_back(0x00);
    }
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    // Zero bits decode as valid blocks: two bits for the DC value and two for end of block. These
    // 128 bits therefore cover 32 blocks of 8 × 8, and a larger picture runs out of data.
    out.insert(out.end(), 16, 0);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes declared_tiff(int width, int height) {
    Bytes out{'I', 'I', 42, 0};
    // The directory follows the 8-byte header and the 16 data bytes, at offset 24.
    put_le(out, 8 + 16, 4);
    out.insert(out.end(), 16, 0);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    auto w = static_cast<std::uint32_t>(width);
    auto h = static_cast<std::uint32_t>(height);
    // Size, 8-bit grey, uncompressed, one strip of 16 bytes at offset 8.
    const Entry entries[] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                             {273, 4, 8}, {277, 3, 1}, {278, 4, h}, {279, 4, 16}};
    put_le(out, std::size(entries), 2);
    for (const Entry& entry : entries) {
        put_le(out, entry.tag, 2);
        put_le(out, entry.type, 2);
        put_le(out, 1, 4);
        put_le(out, entry.value, 4);
    }
    // A next-directory offset of 0 ends the file's list of pages.
    put_le(out, 0, 4);
    return out;
}

platform::Picture blank_picture(int width, int height) {
    return platform::Picture{width, height, Bytes(std::size_t(width) * std::size_t(height) * 4, 255)};
}

void write_file(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed open leaves the stream in a failed state, so this check catches it as well as a
    // failed write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// The file handle has to be closed first, since freeing the context loses the pointer to it. It is
// still null when a maker returns before avio_open.
struct OutputCloser {
    void operator()(AVFormatContext* output) const {
        if (output->pb != nullptr) avio_closep(&output->pb);
        avformat_free_context(output);
    }
};
struct CodecFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Sends one frame and writes whatever packets the encoder has ready, which may be none. A null
// frame starts the flush, after which the encoder hands over what it held back. The file header
// must already be written, because that call settles the stream's time base.
bool write_packets(AVFormatContext* output, AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(codec, frame) < 0) return false;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    // A nonzero result is the normal way out: the encoder wants another frame, or it has been
    // drained.
    while (avcodec_receive_packet(codec, packet.get()) == 0) {
        // Without a duration a lone frame would last no time and be cut by the edit list.
        if (packet->duration == 0) packet->duration = 1;
        // The muxer may replace the requested time base. If it chose 1/12800 for 25 frames a
        // second, timestamp 1 becomes 512. The duration is set above because it counts in the
        // codec's units.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // round.
        if (av_interleaved_write_frame(output, packet.get()) < 0) return false;
    }
    return true;
}

void paint_halves(AVFrame* frame) {
    // Red and blue in BT.601 limited-range YUV.
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            // Rows are addressed by linesize, which may exceed the width because FFmpeg pads rows
            // for alignment.
            frame->data[0][y * frame->linesize[0] + x] = x < frame->width / 2 ? 81 : 41;
        }
    }
    for (int y = 0; y < frame->height / 2; ++y) {
        for (int x = 0; x < frame->width / 2; ++x) {
            // The chroma planes have half the width and height, so the edge is at a quarter of the
            // luma width: for 320 pixels, luma changes at column 160 and chroma at 80, the same
            // place in the picture.
            bool left = x < frame->width / 4;
            frame->data[1][y * frame->linesize[1] + x] = left ? 90 : 240;
            frame->data[2][y * frame->linesize[2] + x] = left ? 240 : 110;
        }
    }
}

}  // namespace

bool make_video(const std::filesystem::path& path, const VideoParams& spec) {
    AVFormatContext* raw = nullptr;
    // The container is named explicitly, so the extension in the path does not choose it.
    if (avformat_alloc_output_context2(&raw, nullptr, spec.video ? "mp4" : "mov", path.c_str()) < 0) return false;
    std::unique_ptr<AVFormatContext, OutputCloser> output(raw);

    const AVCodec* encoder = avcodec_find_encoder(spec.video ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_PCM_S16LE);
    if (encoder == nullptr) return false;
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(encoder));
    if (stream == nullptr || !codec) return false;
    if (spec.video) {
        codec->width = spec.width;
        codec->height = spec.height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, 25};
        codec->framerate = AVRational{25, 1};
        codec->gop_size = 10;
        codec->bit_rate = 800'000;
    } else {
        codec->sample_fmt = AV_SAMPLE_FMT_S16;
        codec->sample_rate = 8000;
        av_channel_layout_default(&codec->ch_layout, 1);
        codec->time_base = AVRational{1, 8000};
    }
    // Must be set before the encoder opens: it then puts its setup data in the codec context, from
    // where the parameters copied below carry it into the file header.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) return false;
    // Only a request; avformat_write_header may pick another value.
    stream->time_base = codec->time_base;
    // The matrix belongs to the track's header, so it has to be attached before the header is
    // written.
    if (spec.video && spec.rotation != 0) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        if (matrix == nullptr) return false;
        // Set as a clockwise angle, read back by FFmpeg as an anticlockwise one.
        av_display_rotation_set(matrix, spec.rotation);
    }
    if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(output.get(), nullptr) < 0) return false;

    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (spec.video) {
        frame->format = codec->pix_fmt;
        frame->width = codec->width;
        frame->height = codec->height;
    } else {
        frame->format = codec->sample_fmt;
        // A tenth of a second at 8000 Hz; the default five frames give half a second of silence.
        frame->nb_samples = 800;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    }
    // Sizes the buffer from the format and dimensions set above, so they must come first.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    for (int i = 0; i < spec.frames; ++i) {
        // The encoder may still hold a reference to the previous frame's buffer; this gives the
        // frame a private one before it is painted over.
        if (av_frame_make_writable(frame.get()) < 0) return false;
        if (spec.video) {
            paint_halves(frame.get());
            frame->pts = i;
        } else {
            // Two bytes per 16-bit mono sample.
            std::fill_n(frame->data[0], frame->nb_samples * 2, 0);
            frame->pts = std::int64_t{i} * frame->nb_samples;
        }
        if (!write_packets(output.get(), codec.get(), stream, frame.get())) return false;
    }
    // Flushes the encoder before the trailer, which writes the index of all packets and so must
    // come last. A failure earlier on can leave a partial file at the path.
    if (!write_packets(output.get(), codec.get(), stream, nullptr)) return false;
    return av_write_trailer(output.get()) == 0;
}

Bytes black_jpeg(int width, int height) {
    start_vips();
    VipsImage* black = nullptr;
    // libvips produces the black pixels on demand, so a large size needs no pixel buffer here.
    if (vips_black(&black, width, height, nullptr) != 0) throw std::runtime_error(vips_error_buffer());
    Image owned(black);
    return save(owned.get(), ".jpg");
}

// No encoder is involved: the track is described by hand and the given bytes become its single
// packet.
bool make_mjpeg_video(const std::filesystem::path& path, const Bytes& jpeg, int width, int height) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mov", path.c_str()) < 0) return false;
    std::unique_ptr<AVFormatContext, OutputCloser> output(raw);
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (stream == nullptr) return false;
    // The packet is written as it is: nothing checks that it holds what the track claims.
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    stream->time_base = AVRational{1, 25};
    if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(output.get(), nullptr) < 0) return false;

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(jpeg.size())) < 0) return false;
    std::copy(jpeg.begin(), jpeg.end(), packet->data);
    packet->stream_index = stream->index;
    packet->pts = packet->dts = 0;
    packet->duration = 1;
    // A JPEG frame depends on no other, so a player can start decoding here.
    packet->flags |= AV_PKT_FLAG_KEY;
    // The times above count in 1/25 s; the header call may have changed the stream's unit, so they
    // are converted only now.
    av_packet_rescale_ts(packet.get(), AVRational{1, 25}, stream->time_base);
    if (av_interleaved_write_frame(output.get(), packet.get()) < 0) return false;
    return av_write_trailer(output.get()) == 0;
}

}  // namespace quill::test::media
