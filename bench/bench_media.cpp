// Thumbnails, video frames and text recognition on files in one folder, so that
// scripts/bench-media.sh can time the command-line tools on the very same files.
//
//   quillstack_bench_media --media-dir=DIR [--make-fixtures] [benchmark flags]
//
// Missing fixtures are made in DIR: photo.jpg (24 megapixels, noise over gradients),
// screenshot.png (1920 × 1080) and text.png (1800 × 1000, three lines of text). A video
// (clip.mp4) is not made here; its benchmark is skipped without one.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/media/ffmpeg_video_frames.h"
#include "platform/media/tesseract_recognizer.h"
#include "platform/media/vips_image_codec.h"

namespace {

using namespace quill;
namespace fs = std::filesystem;

// Set in main before anything runs. A benchmark function receives only its state, so the folder
// reaches it through this variable.
fs::path media_dir;

constexpr const char* kText =
    "Quillstack keeps the clipboard history\nPlain words on a second line\nПривіт, світе! Третій рядок";

// Prints the reason for a failure and returns false, so a chain of && stops there and no later
// step gets an image that was never made.
bool check(int status) {
    if (status != 0) std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
    return status == 0;
}

// Noise over colour gradients compresses like a photograph, not like a flat test card.
bool make_photo(const fs::path& path) {
    const int width = 6000, height = 4000;
    VipsImage* base = vips_image_new();
    // The array belongs to `base`: releasing `base` at the end releases the images in it too,
    // whichever of them were made.
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(VIPS_OBJECT(base), 10));
    // vips_xyz gives each pixel its own x and y as two bands. Scaling them makes three gradients:
    // x from 30 to 230, y from 40 to 220, and x + y, at 150 / 10000 per step, from 60 to 210.
    bool ok = check(vips_xyz(&t[0], width, height, nullptr)) && check(vips_extract_band(t[0], &t[1], 0, nullptr)) &&
              check(vips_extract_band(t[0], &t[2], 1, nullptr)) &&
              check(vips_linear1(t[1], &t[3], 200.0 / width, 30.0, nullptr)) &&
              check(vips_linear1(t[2], &t[4], 180.0 / height, 40.0, nullptr)) &&
              check(vips_add(t[1], t[2], &t[5], nullptr)) &&
              check(vips_linear1(t[5], &t[6], 150.0 / (width + height), 60.0, nullptr));
    if (ok) {
        VipsImage* bands[3] = {t[3], t[4], t[6]};
        ok = check(vips_bandjoin(bands, &t[7], 3, nullptr)) &&
             check(vips_gaussnoise(&t[8], width, height, "sigma", 14.0, "mean", 0.0, nullptr));
    }
    // These two are outside the array, so they are released by hand. They stay null if an earlier
    // step failed.
    VipsImage* noisy = nullptr;
    VipsImage* pixels = nullptr;
    // Noise with a sigma of 14 can push the darkest and brightest pixels out of 0 to 255; the cast
    // clips them. The sums are floating point, and JPEG needs the 8-bit result.
    ok = ok && check(vips_add(t[7], t[8], &noisy, nullptr)) && check(vips_cast_uchar(noisy, &pixels, nullptr)) &&
         check(vips_jpegsave(pixels, path.c_str(), "Q", 90, nullptr));
    if (noisy != nullptr) g_object_unref(noisy);
    if (pixels != nullptr) g_object_unref(pixels);
    g_object_unref(base);
    return ok;
}

bool make_screenshot(const fs::path& path) {
    VipsImage* text = nullptr;
    VipsImage* page = nullptr;
    VipsImage* inverted = nullptr;
    // vips_text draws light letters on black, and the padding added by vips_gravity is black as
    // well. Inverting comes last, so the whole page becomes dark on white.
    bool ok = check(vips_text(&text, "Settings\nHistory limits, ignored applications, permissions\nLaunch at login",
                              "font", "DejaVu Sans 12", "dpi", 200, nullptr)) &&
              check(vips_gravity(text, &page, VIPS_COMPASS_DIRECTION_NORTH_WEST, 1920, 1080, nullptr)) &&
              check(vips_invert(page, &inverted, nullptr));
    VipsImage* rgb = nullptr;
    if (ok) {
        // The same band three times makes an RGB file, with three channels to decode as in a
        // colour screenshot.
        VipsImage* bands[3] = {inverted, inverted, inverted};
        ok = check(vips_bandjoin(bands, &rgb, 3, nullptr)) && check(vips_pngsave(rgb, path.c_str(), nullptr));
    }
    // Reached on failure as well; images that were never made are still null and are skipped.
    for (VipsImage* image : {text, page, inverted, rgb}) {
        if (image != nullptr) g_object_unref(image);
    }
    return ok;
}

bool make_text_image(const fs::path& path) {
    VipsImage* text = nullptr;
    VipsImage* page = nullptr;
    VipsImage* inverted = nullptr;
    // Lines wrap at 1620 pixels, which leaves at least (1800 - 1620) / 2 = 90 pixels on either
    // side once the text is centred.
    bool ok = check(vips_text(&text, kText, "font", "DejaVu Sans 14", "dpi", 300, "width", 1620, nullptr)) &&
              check(vips_gravity(text, &page, VIPS_COMPASS_DIRECTION_CENTRE, 1800, 1000, nullptr)) &&
              check(vips_invert(page, &inverted, nullptr)) && check(vips_pngsave(inverted, path.c_str(), nullptr));
    for (VipsImage* image : {text, page, inverted}) {
        if (image != nullptr) g_object_unref(image);
    }
    return ok;
}

bool make_fixtures() {
    // libvips has to be started before any other call to it, so this runs even when all the
    // fixtures exist.
    if (VIPS_INIT("quillstack-bench") != 0) return false;
    struct Fixture {
        const char* name;
        bool (*make)(const fs::path&);
    };
    for (const Fixture& fixture : {Fixture{"photo.jpg", make_photo}, Fixture{"screenshot.png", make_screenshot},
                                   Fixture{"text.png", make_text_image}}) {
        fs::path path = media_dir / fixture.name;
        // A file already there is used as it is, so repeated runs measure the same pictures.
        // Delete one to have it made again.
        if (fs::exists(path)) continue;
        std::fprintf(stderr, "making %s\n", path.c_str());
        if (!fixture.make(path)) return false;
    }
    return true;
}

Bytes read_file(const fs::path& path) {
    // Sized from the file before reading; a missing file throws here, so the fixtures must have
    // been made.
    Bytes data(fs::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return data;
}

// What a file preview does for a JPEG photo: the same work as `vipsthumbnail -s 640`.
void BM_PhotoFileThumbnail640(benchmark::State& state) {
    platform::media::VipsImageCodec codec;
    std::string photo = (media_dir / "photo.jpg").string();
    for (auto _ : state) {
        // Takes a path, so reading the file is part of the measured time, unlike in the screenshot
        // benchmark.
        auto jpeg = codec.file_thumbnail(photo, 640, platform::ImageEncoding::Jpeg);
        if (!jpeg) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_PhotoFileThumbnail640)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the save worker does for a pasted screenshot.
void BM_ScreenshotThumbnail384(benchmark::State& state) {
    platform::media::VipsImageCodec codec;
    // Read once before the loop, so only decoding, scaling and encoding are timed.
    Bytes png = read_file(media_dir / "screenshot.png");
    for (auto _ : state) {
        auto thumbnail = codec.thumbnail(png, 384);
        if (!thumbnail) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail);
    }
}
BENCHMARK(BM_ScreenshotThumbnail384)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_VideoFirstFrame(benchmark::State& state) {
    fs::path clip = media_dir / "clip.mp4";
    if (!fs::exists(clip)) {
        state.SkipWithError("no clip.mp4 in the media folder");
        // SkipWithError only marks the benchmark and doesn't leave the function, hence the return.
        return;
    }
    platform::media::FfmpegVideoFrames frames;
    for (auto _ : state) {
        auto jpeg = frames.first_frame(clip.string(), 640, 640);
        if (!jpeg) state.SkipWithError("no frame");
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_VideoFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

platform::Picture text_picture() {
    // 1800 is the width of text.png, so the text isn't scaled down before recognition. A failure
    // gives an empty picture.
    auto picture = platform::media::VipsImageCodec().thumbnail_picture(read_file(media_dir / "text.png"), 1800);
    return picture ? *picture : platform::Picture{};
}

// The worker keeps its engine between requests.
void BM_RecognizeText(benchmark::State& state) {
    platform::Picture picture = text_picture();
    platform::media::TesseractRecognizer recognizer;
    // One recognition before the loop, so the cost of the first request stays out of the timing.
    // After an error here the loop doesn't run at all.
    if (!recognizer.recognize(picture)) state.SkipWithError("recognition failed");
    for (auto _ : state) {
        auto lines = recognizer.recognize(picture);
        if (!lines || lines->empty()) state.SkipWithError("no text");
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_RecognizeText)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Loading the language data as well, as the command line does on every run.
void BM_RecognizeTextColdStart(benchmark::State& state) {
    platform::Picture picture = text_picture();
    for (auto _ : state) {
        // Made inside the loop, so each pass pays for a new engine; the difference from
        // BM_RecognizeText is the cost of starting.
        platform::media::TesseractRecognizer recognizer;
        auto lines = recognizer.recognize(picture);
        if (!lines || lines->empty()) state.SkipWithError("no text");
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_RecognizeTextColdStart)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    bool fixtures_only = false;
    // Arguments meant for the benchmark library are moved to the front, after the program name.
    // From `prog --media-dir=x --benchmark_filter=Text`, argv[1] becomes the filter and argc
    // becomes 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // 12 is the length of `--media-dir=`, and the path starts right after it.
        if (std::strncmp(argv[i], "--media-dir=", 12) == 0) {
            media_dir = argv[i] + 12;
        } else if (std::strcmp(argv[i], "--make-fixtures") == 0) {
            fixtures_only = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // Noted before the folder gets its default, because only a temporary folder made here may be
    // deleted at the end; one named by the caller is kept with its fixtures.
    bool own_dir = media_dir.empty();
    if (own_dir) media_dir = fs::temp_directory_path() / ("quillstack-bench-media-" + std::to_string(::getpid()));
    fs::create_directories(media_dir);
    if (!make_fixtures()) {
        std::fprintf(stderr, "could not make the fixtures in %s\n", media_dir.c_str());
        return 1;
    }
    // Returns before the clean-up, so the new files stay in place even in a temporary folder.
    if (fixtures_only) return 0;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (own_dir) fs::remove_all(media_dir);
    return 0;
}
