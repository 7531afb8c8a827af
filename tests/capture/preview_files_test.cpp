// File previews of real files on disk, made with the desktop's image and video libraries.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <filesystem>
#include <random>

#include "capture/preview_worker.h"
#include "capture/save_worker.h"
#include "capture/status_texts.h"
#include "platform/media/ffmpeg_video_frames.h"
#include "platform/media/local_file_checks.h"
#include "platform/media/media_fixtures.h"
#include "platform/media/vips_image_codec.h"
#include "support/bounded.h"
#include "platform/fake/stepped_time.h"
#include "worker_fakes.h"

namespace quill::capture {
namespace {

namespace media = test::media;

// Random pixels barely compress: a 640-pixel PNG of them is far above 384 KiB.
Bytes noise_png(int width, int height) {
    // Three bytes a pixel, with no padding between rows: 1000 x 1000 pixels take 3,000,000 bytes.
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The fixed seed gives the same pixels in every run, so the encoded size does not vary between
    // runs.
    std::mt19937 random(7);
    for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random());
    // The copying variant is used so that the image does not depend on the lifetime of pixels.
    VipsImage* image =
        vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    EXPECT_NE(image, nullptr);
    void* buffer = nullptr;
    std::size_t length = 0;
    // Level 9 is the strongest compression, so the large result is due to the noise and not to a
    // weak setting. The closing nullptr ends the option list.
    EXPECT_EQ(vips_pngsave_buffer(image, &buffer, &length, "compression", 9, nullptr), 0);
    g_object_unref(image);
    // The bytes are copied out before g_free, which is the matching release for a buffer that
    // libvips allocated.
    Bytes encoded(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return encoded;
}

// Nothing is percent-encoded, so the path must be free of spaces and other characters that a URL
// has to escape.
std::string file_url(const std::filesystem::path& path) { return "file://" + path.string(); }

// The worker runs on the test's own thread, one handle_wake_up() at a time, so results can be read
// as soon as the call returns.
class PreviewFilesTest : public test::WorkerHistoryTest {
protected:
    void SetUp() override {
        WorkerHistoryTest::SetUp();
        auto [sender, receiver] = Channel<PreviewWakeUp>::make(1);
        // The sender is kept in the fixture so that the channel stays open as long as the worker
        // exists. These tests call the worker directly and send nothing through it.
        wake_up = std::move(sender);
        worker.emplace(worker_connection(), FilePreviewServices{&images, &videos, &files}, std::move(receiver));
        std::filesystem::create_directory(dir / "files");
    }

    std::filesystem::path write(const std::string& name, const Bytes& data) {
        auto path = dir / "files" / name;
        media::write_file(path, data);
        return path;
    }

    // Copies the file, runs the worker, and returns the stored thumbnail.
    Bytes preview(const std::filesystem::path& path) {
        auto id = save(test::file_content(file_url(path)));
        worker->handle_wake_up();
        // The flag has to be cleared whether or not a preview came out, so this check holds for
        // the refused files too.
        EXPECT_EQ(value("SELECT preview_pending FROM clips WHERE id=" + std::to_string(id)), 0);
        kind = text("SELECT preview_kind FROM clips WHERE id=" + std::to_string(id));
        return blob("SELECT thumb FROM content WHERE id=" + std::to_string(id));
    }

    platform::media::VipsImageCodec images;
    platform::media::FfmpegVideoFrames videos;
    platform::media::LocalFileChecks files;
    PreviewWakeUpSender wake_up;
    // Declared after the three services it points to, so that it is destroyed before them.
    std::optional<PreviewWorker> worker;
    // Set by the latest preview() call and empty when that file got no preview. Read it before
    // calling preview() again.
    std::string kind;
};

TEST_F(PreviewFilesTest, APngFileGetsAPngPreviewAtMost640PixelsLong) {
    // The longer side goes from 1280 to 640, a factor of one half, so the height goes from 640 to
    // 320.
    auto thumb = preview(write("picture.png", media::gradient_png(1280, 640)));
    EXPECT_EQ(kind, "image");
    auto decoded = media::decode(thumb);
    ASSERT_TRUE(decoded);
    // The loader that libvips picks from the bytes shows which format the thumbnail was really
    // encoded in.
    EXPECT_EQ(decoded->loader, "pngload_buffer");
    EXPECT_EQ(decoded->width, 640);
    EXPECT_EQ(decoded->height, 320);
}

TEST_F(PreviewFilesTest, AJpegFileGetsAJpegPreview) {
    // The extension is in capitals on purpose: its case must not decide whether a file gets a
    // preview.
    auto thumb = preview(write("photo.JPG", media::halves_jpeg(400, 300)));
    EXPECT_EQ(kind, "image");
    auto decoded = media::decode(thumb);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->loader, "jpegload_buffer");
    EXPECT_EQ(decoded->width, 400) << "a small picture keeps its size";
}

TEST_F(PreviewFilesTest, AHeavyPreviewIsStoredAt300Pixels) {
    // At 640 x 640 the picture holds 1,228,800 raw bytes that hardly shrink, against a bound of
    // 393,216, so the smaller 300-pixel version is kept instead.
    auto thumb = preview(write("noise.png", noise_png(1000, 1000)));
    EXPECT_EQ(kind, "image");
    auto decoded = media::decode(thumb);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 300);
    EXPECT_EQ(decoded->height, 300);
}

TEST_F(PreviewFilesTest, AVideoGetsItsFirstFrameAsJpeg) {
    auto path = dir / "files" / "clip.mp4";
    // Some FFmpeg builds cannot encode the sample. That says nothing about the worker, so the test
    // is skipped rather than failed.
    if (!media::make_video(path, {})) GTEST_SKIP() << "no MPEG-4 encoder in this FFmpeg";
    auto thumb = preview(path);
    EXPECT_EQ(kind, "video");
    auto decoded = media::decode(thumb);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->loader, "jpegload_buffer");
    EXPECT_EQ(decoded->width, 320);
}

TEST_F(PreviewFilesTest, LinksDeletedFilesAndOtherFilesGetNone) {
    auto target = write("real.png", media::gradient_png(64, 64));
    // The target would get a preview under its own name, so an empty result here is due to the
    // link.
    auto link = dir / "files" / "link.png";
    std::filesystem::create_symlink(target, link);
    EXPECT_TRUE(preview(link).empty());
    EXPECT_EQ(kind, "");

    auto gone = write("gone.png", media::gradient_png(64, 64));
    // Saved by hand because preview() saves and runs the worker in one go, and the file has to
    // disappear between the two.
    auto id = save(test::file_content(file_url(gone)));
    std::filesystem::remove(gone);
    worker->handle_wake_up();
    EXPECT_EQ(value("SELECT preview_pending FROM clips WHERE id=" + std::to_string(id)), 0);
    EXPECT_EQ(value("SELECT length(thumb) FROM content WHERE id=" + std::to_string(id)), 0);

    EXPECT_TRUE(preview(write("notes.txt", to_bytes("hello"))).empty());
    // A picture's extension on something that is no picture.
    EXPECT_TRUE(preview(write("fake.png", to_bytes("not a picture"))).empty());
}

TEST_F(PreviewFilesTest, PictureBombsAreGivenUpOnceAndTheFilesAfterThemGetPreviews) {
    // The worker takes the newest clips first. With time 1000 against 2000 to 2003, the sound
    // picture is reached only after all four bombs.
    auto older = save(test::file_content(file_url(write("fine.png", media::gradient_png(64, 64)))), 1000);
    std::vector<std::int64_t> bombs;
    std::int64_t time = 2000;
    // Small files that promise huge pictures: 60,000 x 60,000 pixels at four bytes each would
    // unpack to 14.4 GB.
    for (const auto& [name, data] : {std::pair{"tiny.png", media::declared_png(1'000'000, 1'000'000)},
                                     std::pair{"blank.png", media::blank_rgba_png(60'000, 60'000)},
                                     std::pair{"huge.jpg", media::declared_jpeg(65'500, 65'500)},
                                     std::pair{"huge.tif", media::declared_tiff(60'000, 60'000)}})
        bombs.push_back(save(test::file_content(file_url(write(name, data))), time++));
    // The child process that runs the worker reports on what it left.
    test::expect_bounded([&] {
        worker->handle_wake_up();
        // The findings are gathered in one bool because the return value is what the lambda hands
        // back to expect_bounded.
        bool cleared = true;
        for (auto id : bombs)
            cleared = cleared && value("SELECT preview_pending FROM clips WHERE id=" + std::to_string(id)) == 0 &&
                      value("SELECT length(thumb) FROM content WHERE id=" + std::to_string(id)) == 0;
        return cleared && text("SELECT preview_kind FROM clips WHERE id=" + std::to_string(older)) == "image";
    });
}

TEST_F(PreviewFilesTest, CopiedPictureBombsAreSavedAtOnceAndRecordingGoesOn) {
    test::expect_bounded([&] {
        auto [copies, copy_receiver] = Channel<CapturedCopy>::make(2);
        auto [status_sender, status] = Channel<std::string>::make(8);
        auto [wake_sender, wake_receiver] = Channel<PreviewWakeUp>::make(1);
        auto [ocr_sender, ocr_receiver] = Channel<std::int64_t>::make(2);
        platform::fake::SteppedTime clock;
        SaveWorker saver(worker_connection(), SaveWorker::Services{&images, &clock, [] {}}, std::move(copy_receiver),
                         std::move(status_sender), std::move(wake_sender), std::move(ocr_sender));
        int reported = 0;
        // Within the default 8 MiB a copy may carry.
        for (const Bytes& bomb : {media::declared_png(1'000'000, 1'000'000), media::blank_rgba_png(30'000, 30'000),
                                  media::declared_jpeg(65'500, 65'500), media::declared_tiff(60'000, 60'000)}) {
            saver.save(CapturedCopy{{ClipItem{{{"public.png", bomb}}}}, "Viewer", "", false});
            reported += status.try_receive() == std::string(kImageTooLarge.get());
        }
        saver.save(CapturedCopy{test::text_content("copied afterwards"), "Editor", "", false});
        return reported == 4 && value("SELECT count(*) FROM clips") == 5 &&
               value("SELECT count(*) FROM content WHERE length(thumb) > 0") == 0 &&
               text("SELECT preview FROM clips ORDER BY id DESC LIMIT 1") == "copied afterwards";
    });
}

}  // namespace
}  // namespace quill::capture
