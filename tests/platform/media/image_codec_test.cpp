/*
 * Checks the libvips codec from encoded bytes or files to thumbnails, raw RGBA and converted
 * pictures. Fixtures build pictures with known colours and sizes, the codec works on them, and a
 * separate decode or a pixel lookup confirms the result. Input that cannot or must not be decoded
 * has to yield an empty result, and where memory or time is at stake the body runs inside
 * expect_bounded. Many refusals are paired with a call that succeeds, to show that the limit under
 * test caused them. The last tests look at leftovers after repeated calls, at use from several
 * threads and at the raw RGB encoder.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <filesystem>
#include <thread>

#include "media_fixtures.h"
#include "platform/media/vips_image_codec.h"
#include "support/bounded.h"
#include "support/temp_dir.h"

namespace quill::platform::media {
namespace {

using test::media::decode;
using test::media::pixel;

// The length is checked first, so the bytes are not read past the end of short data.
bool is_png(const Bytes& data) { return data.size() > 8 && data[0] == 0x89 && data[1] == 'P'; }
bool is_jpeg(const Bytes& data) { return data.size() > 3 && data[0] == 0xFF && data[1] == 0xD8; }

// Wide margins on a scale of 0 to 255, since JPEG loss and scaling shift pure red and blue a
// little.
bool reddish(const std::array<double, 4>& p) { return p[0] > 150 && p[2] < 100; }
bool bluish(const std::array<double, 4>& p) { return p[2] > 150 && p[0] < 100; }

// make is a plain function pointer, so a picture is built when its case runs and not when the
// tests are registered. The lambdas given for it must therefore capture nothing.
struct SizeCase {
    const char* name;
    Bytes (*make)();
    int max_pixels;
    int width;
    int height;
};

class ThumbnailSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ThumbnailSize, FitsTheLongerSideAndIsPng) {
    const SizeCase& c = GetParam();
    VipsImageCodec codec;
    auto png = codec.thumbnail(c.make(), c.max_pixels);
    ASSERT_TRUE(png);
    EXPECT_TRUE(is_png(*png));
    auto decoded = decode(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
}

// The longer side is brought to the limit and the other follows: 1000 × 500 at 384 gives 384 ×
// 192. Orientation counts before fitting: 400 × 200 stored with EXIF 8 stands upright as 200 × 400
// and becomes 50 × 100 at a limit of 100. The case names become test names, so they must be unique
// and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    VipsImageCodec, ThumbnailSize,
    ::testing::Values(
        SizeCase{"wide_png", [] { return test::media::gradient_png(1000, 500); }, 384, 384, 192},
        SizeCase{"tall_png", [] { return test::media::gradient_png(300, 900); }, 384, 128, 384},
        SizeCase{"large_jpeg_capped", [] { return test::media::halves_jpeg(4000, 3000); }, 384, 384, 288},
        SizeCase{"small_png_not_enlarged", [] { return test::media::gradient_png(50, 30); }, 384, 50, 30},
        SizeCase{"exact_size_kept", [] { return test::media::gradient_png(384, 100); }, 384, 384, 100},
        SizeCase{"exif_6_turns_upright", [] { return test::media::halves_jpeg(200, 100, 6); }, 384, 100, 200},
        SizeCase{"exif_8_turns_upright", [] { return test::media::halves_jpeg(400, 200, 8); }, 100, 50, 100},
        SizeCase{"first_tiff_page_only", [] { return test::media::multi_page_tiff(300, 200, 3); }, 384, 300, 200},
        SizeCase{"bmp", [] { return test::media::grey_bmp(64, 32); }, 384, 64, 32},
        SizeCase{"webp", [] { return test::media::gradient_as(".webp", 800, 400); }, 384, 384, 192},
        SizeCase{"gif", [] { return test::media::gradient_as(".gif", 800, 400); }, 384, 384, 192},
        SizeCase{"heic", [] { return test::media::gradient_as(".heic", 800, 400); }, 384, 384, 192},
        SizeCase{"avif", [] { return test::media::gradient_as(".avif", 800, 400); }, 384, 384, 192},
        SizeCase{"cmyk_jpeg", [] { return test::media::cmyk_jpeg(80, 40); }, 384, 80, 40}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(VipsImageCodec, ExifOrientationSixTurnsClockwise) {
    // Stored sideways: the left (red) half shows at the top once turned.
    VipsImageCodec codec;
    auto png = codec.thumbnail(test::media::halves_jpeg(200, 100, 6), 384);
    ASSERT_TRUE(png);
    // The turned picture is 100 × 200, so these points lie near the top and the bottom of its
    // middle column. A turn the other way would swap the colours.
    EXPECT_TRUE(reddish(pixel(*png, 50, 20)));
    EXPECT_TRUE(bluish(pixel(*png, 50, 180)));
}

TEST(VipsImageCodec, CmykAndGreyComeOutAsOrdinaryPng) {
    VipsImageCodec codec;
    auto cmyk = codec.thumbnail(test::media::cmyk_jpeg(80, 40), 384);
    ASSERT_TRUE(cmyk);
    // PNG has no CMYK form, so four ink bands must come out as three colour bands. Grey keeps its
    // single band and is not widened to RGB.
    EXPECT_EQ(decode(*cmyk)->bands, 3);
    auto grey = codec.thumbnail(test::media::grey_png(80, 40), 384);
    ASSERT_TRUE(grey);
    EXPECT_EQ(decode(*grey)->bands, 1);
}

struct Undecodable {
    const char* name;
    Bytes data;
};

class UndecodableData : public ::testing::TestWithParam<Undecodable> {};

// Both ways out are tried, since encoded and raw thumbnails must refuse the same data.
TEST_P(UndecodableData, GivesNothing) {
    VipsImageCodec codec;
    const Bytes& data = GetParam().data;
    EXPECT_FALSE(codec.thumbnail(data, 384));
    EXPECT_FALSE(codec.thumbnail_picture(data, 1800));
}

// Forty bytes keep the 8-byte signature and the 25-byte header chunk whole. The size is thus
// readable while the picture data is gone, so the failure comes after the header.
Bytes truncated_png() {
    Bytes png = test::media::gradient_png(200, 200);
    png.resize(40);
    return png;
}

// SVG, PDF and the text matrix are formats libvips has loaders for, so their refusal shows that
// the codec is narrower than the library. The others are broken or are no picture at all.
INSTANTIATE_TEST_SUITE_P(
    VipsImageCodec, UndecodableData,
    ::testing::Values(Undecodable{"empty", {}}, Undecodable{"text", to_bytes("just some copied text")},
                      Undecodable{"png_header_only", to_bytes("\x89PNG\r\n\x1A\n")},
                      Undecodable{"truncated_png", truncated_png()},
                      Undecodable{"svg", to_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                                  "height=\"10\"><rect width=\"10\" height=\"10\"/></svg>")},
                      Undecodable{"pdf", to_bytes("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF")},
                      Undecodable{"vips_matrix", to_bytes("2 2\n1 2\n3 4\n")},
                      Undecodable{"jpeg_magic_then_garbage", to_bytes("\xFF\xD8\xFF\xE0garbage garbage")}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A few bytes that declare a vast picture, as a hostile or broken program may copy them.
struct Bomb {
    const char* name;
    Bytes (*make)();
    // The size written in the header, which picture_size must still report although nothing is
    // decoded.
    PictureSize declared;
};

class PictureBomb : public ::testing::TestWithParam<Bomb> {};

TEST_P(PictureBomb, IsRefusedFromItsHeaderQuicklyQuietlyAndWithLittleMemory) {
    test::expect_bounded([] {
        const Bomb& bomb = GetParam();
        Bytes data = bomb.make();
        test::TempDir dir;
        auto file = dir / "copied.png";
        test::media::write_file(file, data);
        VipsImageCodec codec;
        // A correct size shows that the header was understood, so the refusals after it are due to
        // the size and not to unreadable data. The chain stops at the first call that goes wrong.
        return codec.picture_size(data) == bomb.declared && !codec.thumbnail(data, 384) &&
               !codec.thumbnail_picture(data, 1800) && !codec.convert(data, ImageEncoding::Png) &&
               !codec.file_thumbnail(file, 640, ImageEncoding::Png) &&
               !codec.file_thumbnail(file, 640, ImageEncoding::Jpeg);
    });
}

// Decoded in full, 60,000 × 60,000 in RGBA would take 14.4 GB. The JPEG case stays just under
// 65,535, the most its 16-bit size fields can hold.
INSTANTIATE_TEST_SUITE_P(
    VipsImageCodec, PictureBomb,
    ::testing::Values(
        Bomb{"png_of_47_bytes", [] { return test::media::declared_png(1'000'000, 1'000'000); }, {1'000'000, 1'000'000}},
        Bomb{"valid_blank_rgba_png", [] { return test::media::blank_rgba_png(60'000, 60'000); }, {60'000, 60'000}},
        Bomb{"jpeg", [] { return test::media::declared_jpeg(65'500, 65'500); }, {65'500, 65'500}},
        Bomb{"tiff", [] { return test::media::declared_tiff(60'000, 60'000); }, {60'000, 60'000}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(VipsImageCodec, PixelBudgetIsInclusive) {
    // The bombs' own way of writing a PNG, at a size that may be decoded.
    Bytes at_budget = test::media::blank_rgba_png(1000, 1000);
    // One row more than the limit allows: 1000 × 1001 is 1,001,000 pixels, against exactly
    // 1,000,000 in the other picture.
    Bytes over_budget = test::media::gradient_png(1000, 1001);
    VipsImageCodec codec(ImageLimits{.max_pixels = 1'000'000});
    EXPECT_EQ(codec.picture_size(over_budget), (PictureSize{1000, 1001}));
    EXPECT_TRUE(codec.thumbnail(at_budget, 384));
    EXPECT_TRUE(codec.thumbnail_picture(at_budget, 384));
    EXPECT_FALSE(codec.thumbnail(over_budget, 384));
    EXPECT_FALSE(codec.thumbnail_picture(over_budget, 384));
    // The same picture passes under the default limits, so the budget alone caused the refusals
    // above.
    EXPECT_TRUE(VipsImageCodec().thumbnail(over_budget, 384));
}

TEST(VipsImageCodec, ADecodePastTheMemoryCapIsStopped) {
    Bytes png = test::media::gradient_png(2000, 1500);
    // The pixel budget stays at its default here, so it is the memory cap that ends the decode;
    // the default codec at the end takes the same bytes.
    VipsImageCodec capped(ImageLimits{.max_memory = 1});
    EXPECT_FALSE(capped.thumbnail(png, 384));
    EXPECT_FALSE(capped.thumbnail_picture(png, 384));
    EXPECT_TRUE(VipsImageCodec().thumbnail(png, 384));
}

// Returns a single bool so that it can be the whole body of a bounded run, and gives up at the
// first wrong answer. More rounds let anything a failed decode leaves behind add up.
bool damaged_pictures_give_nothing(int rounds) {
    // Half the file is cut away but the header survives, so picture_size still gives 3000 × 3000
    // while the thumbnail must fail part-way through the rows.
    Bytes cut = test::media::gradient_png(3000, 3000);
    cut.resize(cut.size() / 2);
    Bytes declared = test::media::declared_png(9000, 9000);
    // Within the budget, so the decoder runs into the cut; without warnings on every row.
    VipsImageCodec codec;
    for (int round = 0; round < rounds; ++round) {
        if (codec.picture_size(cut) != PictureSize{3000, 3000} || codec.thumbnail(cut, 384) ||
            codec.thumbnail(declared, 384)) {
            return false;
        }
    }
    return true;
}

TEST(VipsImageCodec, DamagedPicturesGiveNothingAndNoWarnings) {
    test::expect_bounded([] { return damaged_pictures_give_nothing(1); });
}

// Every libvips worker thread holds a malloc arena (64 MiB of address space) and a stack of
// its own: a test process that ran libvips at one worker a core had most of the bound spent
// before the body began, and a decode running into the cut then failed an allocation in a
// worker, which glib answers by ending the process.
TEST(VipsImageCodec, DamagedPicturesFitInASmallAddressSpace) {
    // The bound is 768 MiB, and twenty rounds have to fit in it.
    test::expect_bounded([] { return damaged_pictures_give_nothing(20); }, std::size_t{768} << 20);
}

TEST(VipsImageCodec, ConvertKeepsTheWholePicture) {
    VipsImageCodec codec;
    // The source has transparency, which JPEG cannot store, and is far wider than a thumbnail.
    // Conversion must cope with the first and leave the size alone.
    auto jpeg = codec.convert(test::media::gradient_png(3000, 20, true), ImageEncoding::Jpeg);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(is_jpeg(*jpeg));
    EXPECT_EQ(decode(*jpeg)->width, 3000);
    auto png = codec.convert(test::media::halves_jpeg(200, 100, 6), ImageEncoding::Png);
    ASSERT_TRUE(png);
    EXPECT_TRUE(is_png(*png));
    EXPECT_EQ(decode(*png)->width, 100);  // turned upright
    EXPECT_FALSE(codec.convert(to_bytes("not a picture"), ImageEncoding::Png));
}

TEST(VipsImageCodec, NonPositiveSizeGivesNothing) {
    VipsImageCodec codec;
    Bytes png = test::media::gradient_png(20, 20);
    EXPECT_FALSE(codec.thumbnail(png, 0));
    EXPECT_FALSE(codec.thumbnail(png, -5));
}

TEST(VipsImageCodec, PictureIsRgbaOfTheThumbnailSize) {
    VipsImageCodec codec;
    auto picture = codec.thumbnail_picture(test::media::halves_jpeg(4000, 2000), 1800);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1800);
    EXPECT_EQ(picture->height, 900);
    // Four bytes a pixel with no padding between rows. This has to hold before the buffer is
    // indexed below, hence ASSERT.
    ASSERT_EQ(picture->rgba.size(), std::size_t(1800) * 900 * 4);
    // Row 450, column 100: the middle row, well inside the red half. The byte offset is (450 ×
    // 1800 + 100) × 4.
    const std::uint8_t* left = &picture->rgba[(450 * 1800 + 100) * 4];
    EXPECT_GT(left[0], 150);
    EXPECT_LT(left[2], 100);
    EXPECT_EQ(left[3], 255);

    auto grey = codec.thumbnail_picture(test::media::grey_png(10, 10), 1800);
    ASSERT_TRUE(grey);
    // A 10 × 10 picture is not enlarged, so it takes 400 bytes. Its one grey value of 90 is
    // repeated in red, green and blue, and alpha is filled in as opaque.
    EXPECT_EQ(grey->rgba.size(), 400u);
    EXPECT_EQ(grey->rgba[0], 90);
    EXPECT_EQ(grey->rgba[1], 90);
    EXPECT_EQ(grey->rgba[3], 255);

    auto transparent = codec.thumbnail_picture(test::media::gradient_png(10, 10, true), 1800);
    ASSERT_TRUE(transparent);
    // Alpha is the fourth byte of a pixel: offset 3 for the first one, 39 for the tenth in the
    // row.
    EXPECT_EQ(transparent->rgba[3], 0);                   // left half
    EXPECT_EQ(transparent->rgba[(10 - 1) * 4 + 3], 255);  // right edge
}

// Each test gets a folder and a codec of its own, so file names may repeat from test to test.
class FileThumbnail : public ::testing::Test {
protected:
    std::string write(const std::string& name, const Bytes& data) {
        auto path = dir_ / name;
        test::media::write_file(path, data);
        return path.string();
    }

    test::TempDir dir_;
    VipsImageCodec codec_;
};

TEST_F(FileThumbnail, EncodesAsAskedWithinTheSize) {
    std::string photo = write("photo.jpg", test::media::halves_jpeg(2000, 1000));
    auto jpeg = codec_.file_thumbnail(photo, 640, ImageEncoding::Jpeg);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(is_jpeg(*jpeg));
    EXPECT_EQ(decode(*jpeg)->width, 640);
    EXPECT_EQ(decode(*jpeg)->height, 320);

    auto png = codec_.file_thumbnail(photo, 300, ImageEncoding::Png);
    ASSERT_TRUE(png);
    EXPECT_TRUE(is_png(*png));
    EXPECT_EQ(decode(*png)->width, 300);
    EXPECT_EQ(decode(*png)->height, 150);

    std::string small = write("small.png", test::media::gradient_png(120, 80));
    auto kept = codec_.file_thumbnail(small, 640, ImageEncoding::Png);
    ASSERT_TRUE(kept);
    EXPECT_EQ(decode(*kept)->width, 120);
}

TEST_F(FileThumbnail, OrientationAppliedAndTransparencyOnWhiteInJpeg) {
    std::string turned = write("turned.jpg", test::media::halves_jpeg(400, 200, 6));
    auto jpeg = codec_.file_thumbnail(turned, 640, ImageEncoding::Jpeg);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(decode(*jpeg)->width, 200);
    EXPECT_EQ(decode(*jpeg)->height, 400);

    std::string clear = write("clear.png", test::media::gradient_png(100, 100, true));
    auto flat = codec_.file_thumbnail(clear, 640, ImageEncoding::Jpeg);
    ASSERT_TRUE(flat);
    // A point in the transparent left half. JPEG has no alpha, so it must be laid on white;
    // dropping the alpha alone could let the hidden colour through. The slack below 255 allows for
    // lossy coding.
    auto corner = pixel(*flat, 2, 50);
    EXPECT_GT(corner[0], 240);
    EXPECT_GT(corner[1], 240);
    EXPECT_GT(corner[2], 240);
}

// The link leads to a picture that decodes, so it is refused for being a link. Opening a pipe for
// reading normally waits for a writer, and there is none here, so the codec has to turn it down
// without such a wait or the test would hang.
TEST_F(FileThumbnail, RefusesWhatIsNotAPictureFile) {
    std::string photo = write("photo.png", test::media::gradient_png(100, 100));
    auto link = dir_ / "link.png";
    std::filesystem::create_symlink(photo, link);
    std::string text = write("notes.png", to_bytes("not a picture"));
    std::filesystem::create_directory(dir_ / "folder.png");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);

    // Shows that the photo itself is accepted, without which the refusal of its link would prove
    // nothing.
    EXPECT_TRUE(codec_.file_thumbnail(photo, 640, ImageEncoding::Png));
    for (const std::string& path : {link.string(), text, (dir_ / "folder.png").string(),
                                    (dir_ / "missing.png").string(), (dir_ / "pipe.png").string()}) {
        EXPECT_FALSE(codec_.file_thumbnail(path, 640, ImageEncoding::Png)) << path;
    }
}

// The count includes the entries "." and ".." and the descriptor opened for the listing itself.
// That surplus is the same on each call, so compare two counts and do not read one as exact.
int open_descriptors() {
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds) != nullptr) ++count;
        ::closedir(fds);
    }
    return count;
}

TEST_F(FileThumbnail, RepeatedCallsLeaveNothingBehind) {
    std::string photo = write("photo.jpg", test::media::halves_jpeg(600, 400));
    Bytes png = test::media::gradient_png(300, 200);
    // Warm up: libvips loads its modules and starts its workers once.
    ASSERT_TRUE(codec_.file_thumbnail(photo, 640, ImageEncoding::Jpeg));
    ASSERT_TRUE(codec_.thumbnail(png, 384));
    // Taken after the warm-up, since descriptors and memory that libvips keeps from its first use
    // would otherwise look like a leak.
    int descriptors = open_descriptors();
    std::size_t memory = vips_tracked_get_mem();

    // Forty rounds make a small leak large: even at one byte a pixel, a 300 × 200 picture kept per
    // round comes to 2.4 MB, beyond the 1 MiB of slack. The junk input takes the failing path
    // through the same check.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(codec_.file_thumbnail(photo, 640, ImageEncoding::Jpeg));
        ASSERT_TRUE(codec_.thumbnail(png, 384));
        ASSERT_TRUE(codec_.thumbnail_picture(png, 1800));
        ASSERT_FALSE(codec_.thumbnail(to_bytes("junk"), 384));
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(vips_tracked_get_files(), 0);
    // A worker may still hold its pixel buffers for a moment; one picture's worth
    // left per call would be far more than this.
    EXPECT_LT(vips_tracked_get_mem(), memory + (1u << 20));
}

TEST(VipsImageCodec, ThreadsGetTheSameThumbnails) {
    Bytes jpeg = test::media::halves_jpeg(900, 600, 6);
    VipsImageCodec codec;
    auto expected = codec.thumbnail(jpeg, 384);
    ASSERT_TRUE(expected);

    std::vector<std::thread> threads;
    // One slot per thread, so no two threads write the same element and no lock is needed. The
    // slots are read after all the joins.
    std::vector<int> matches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own codec, so what is shared is libvips itself. The encoded
            // bytes must be identical, not merely similar.
            VipsImageCodec own;
            for (int i = 0; i < 10; ++i) matches[std::size_t(t)] += own.thumbnail(jpeg, 384) == expected;
        });
    }
    for (auto& thread : threads) thread.join();
    for (int count : matches) EXPECT_EQ(count, 10);
}

TEST(VipsImageCodec, RgbFramesTurnedIntoJpeg) {
    // 4 × 2, left half red: a quarter turn clockwise puts red at the top.
    Bytes rgb;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            bool left = x < 2;
            rgb.insert(rgb.end(), {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255)});
        }
    }
    auto upright = encode_rgb_as_jpeg(rgb, 4, 2, 0);
    // The last argument counts quarter turns clockwise; one turns 4 × 2 into 2 × 4, with red in
    // the top rows and blue in the bottom ones.
    auto turned = encode_rgb_as_jpeg(rgb, 4, 2, 1);
    ASSERT_TRUE(upright && turned);
    EXPECT_EQ(decode(*upright)->width, 4);
    EXPECT_EQ(decode(*turned)->width, 2);
    EXPECT_EQ(decode(*turned)->height, 4);
    EXPECT_TRUE(reddish(pixel(*turned, 1, 0)));
    EXPECT_TRUE(bluish(pixel(*turned, 1, 3)));
    // Three rows would need 36 bytes and there are 24, so the length has to be checked before the
    // pixels are read.
    EXPECT_FALSE(encode_rgb_as_jpeg(rgb, 4, 3, 0));  // too few bytes
}

}  // namespace
}  // namespace quill::platform::media
