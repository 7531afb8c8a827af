/*
 * Makes small videos in a temporary directory, asks the FFmpeg extractor for the first frame as a
 * JPEG, and decodes that JPEG again to check its size and colours. The red and blue halves of the
 * generated videos show which way a frame was turned. The remaining tests hand over files that
 * hold no usable frame, are cut short or declare too many pixels, where the result has to be empty
 * or, for cut files, at least decodable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media_fixtures.h"
#include "platform/media/ffmpeg_video_frames.h"
#include "support/bounded.h"
#include "support/temp_dir.h"

namespace quill::platform::media {
namespace {

using test::media::decode;
using test::media::pixel;
using test::media::VideoParams;

// The thresholds are wide because video and JPEG compression both shift the colours. Green is left
// out of the decision.
bool reddish(const std::array<double, 4>& p) { return p[0] > 150 && p[2] < 100; }
bool bluish(const std::array<double, 4>& p) { return p[2] > 150 && p[0] < 100; }

class VideoFrame : public ::testing::Test {
protected:
    // Returns the path even when the video could not be made. ADD_FAILURE is not fatal, which lets
    // it be used in a function that returns a value; the test is marked failed and carries on.
    std::string video(const std::string& name, const VideoParams& spec) {
        auto path = dir_ / name;
        if (!test::media::make_video(path, spec)) ADD_FAILURE() << "could not make " << name;
        return path.string();
    }

    test::TempDir dir_;
    FfmpegVideoFrames frames_;
};

// `spec` describes the video to make, while `width` and `height` are the size expected of the
// extracted JPEG, after turning and scaling.
struct FrameCase {
    const char* name;
    VideoParams spec;
    int width;
    int height;
};

class VideoFrameSize : public VideoFrame, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(VideoFrameSize, IsAJpegFittedInto640) {
    const FrameCase& c = GetParam();
    auto jpeg = frames_.first_frame(video("clip.mp4", c.spec), 640, 640);
    ASSERT_TRUE(jpeg);
    ASSERT_GT(jpeg->size(), 2u);
    // FF D8 is the marker that starts a JPEG stream.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    auto decoded = decode(*jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
}

// The frame is turned first and then fitted into the box: 1280 × 720 turned by 270 degrees is 720
// × 1280, and halving it to reach the height of 640 gives 360 × 640. Frames that already fit keep
// their size and are not enlarged.
INSTANTIATE_TEST_SUITE_P(
    FfmpegVideoFrames, VideoFrameSize,
    ::testing::Values(FrameCase{"small_kept", VideoParams{.width = 320, .height = 240}, 320, 240},
                      FrameCase{"wide_scaled_down", VideoParams{.width = 1280, .height = 720}, 640, 360},
                      FrameCase{"tall_scaled_down", VideoParams{.width = 720, .height = 1280}, 360, 640},
                      FrameCase{"turned_90", VideoParams{.width = 320, .height = 240, .rotation = 90}, 240, 320},
                      FrameCase{"turned_270_scaled", VideoParams{.width = 1280, .height = 720, .rotation = 270}, 360,
                                640},
                      FrameCase{"turned_180", VideoParams{.width = 320, .height = 240, .rotation = 180}, 320, 240},
                      FrameCase{"one_frame", VideoParams{.width = 64, .height = 48, .frames = 1}, 64, 48}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(VideoFrame, RotationFollowsTheDisplayMatrix) {
    // Left half red: a quarter turn clockwise shows red on top, anticlockwise at the bottom.
    auto upright = frames_.first_frame(video("upright.mp4", {.width = 320, .height = 240}), 640, 640);
    auto clockwise = frames_.first_frame(video("cw.mp4", {.width = 320, .height = 240, .rotation = 90}), 640, 640);
    auto anticlockwise =
        frames_.first_frame(video("acw.mp4", {.width = 320, .height = 240, .rotation = 270}), 640, 640);
    auto half_turn = frames_.first_frame(video("half.mp4", {.width = 320, .height = 240, .rotation = 180}), 640, 640);
    ASSERT_TRUE(upright && clockwise && anticlockwise && half_turn);

    // Samples lie 40 pixels in from two opposite edges, well away from the colour border in the
    // middle. Upright and half-turned frames are 320 × 240 and are sampled along x; quarter turns
    // are 240 × 320, so there x stays at the centre and y varies.
    EXPECT_TRUE(reddish(pixel(*upright, 40, 120)));
    EXPECT_TRUE(bluish(pixel(*upright, 280, 120)));
    EXPECT_TRUE(reddish(pixel(*clockwise, 120, 40)));
    EXPECT_TRUE(bluish(pixel(*clockwise, 120, 280)));
    EXPECT_TRUE(bluish(pixel(*anticlockwise, 120, 40)));
    EXPECT_TRUE(reddish(pixel(*anticlockwise, 120, 280)));
    EXPECT_TRUE(bluish(pixel(*half_turn, 40, 120)));
    EXPECT_TRUE(reddish(pixel(*half_turn, 280, 120)));
}

TEST_F(VideoFrame, HonoursASmallerBox) {
    // The height is the tighter limit: fitting the width alone would give 320 × 180. Scaling by
    // 100/720 makes the width 177.8, which rounds to 178.
    auto jpeg = frames_.first_frame(video("wide.mp4", {.width = 1280, .height = 720}), 320, 100);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(decode(*jpeg)->height, 100);
    EXPECT_EQ(decode(*jpeg)->width, 178);
}

TEST_F(VideoFrame, NothingWithoutAVideoFrame) {
    std::string sound = video("sound.mov", {.video = false});
    EXPECT_FALSE(frames_.first_frame(sound, 640, 640));

    auto text = dir_ / "notes.mp4";
    test::media::write_file(text, to_bytes("this is not a video"));
    EXPECT_FALSE(frames_.first_frame(text.string(), 640, 640));

    // A playlist named like a video is not obeyed: it would read the other file.
    std::string real = video("real.mp4", {.width = 64, .height = 48});
    auto playlist = dir_ / "list.mp4";
    // The playlist points at a video that can be read, so following it would produce a frame and
    // fail the check.
    test::media::write_file(playlist, to_bytes("ffconcat version 1.0\nfile '" + real + "'\n"));
    EXPECT_FALSE(frames_.first_frame(playlist.string(), 640, 640));

    auto empty = dir_ / "empty.mov";
    test::media::write_file(empty, {});
    EXPECT_FALSE(frames_.first_frame(empty.string(), 640, 640));
    EXPECT_FALSE(frames_.first_frame((dir_ / "missing.mp4").string(), 640, 640));
    // The same readable file is used here, which leaves the zero box width as the reason for the
    // empty result.
    EXPECT_FALSE(frames_.first_frame(real, 0, 640));
}

TEST_F(VideoFrame, TruncatedVideoGivesADecodableFrameOrNothing) {
    std::string whole = video("whole.mp4", {.width = 320, .height = 240, .frames = 20});
    Bytes data(std::filesystem::file_size(whole));
    std::ifstream(whole, std::ios::binary)
        .read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // The cuts leave 16 bytes, a third, a half, and all but the last seven bytes. None of them has
    // to yield a frame; the requirement is that a returned frame decodes.
    for (std::size_t keep : {std::size_t(16), data.size() / 3, data.size() / 2, data.size() - 7}) {
        Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(keep));
        auto path = dir_ / ("cut" + std::to_string(keep) + ".mp4");
        test::media::write_file(path, cut);
        auto frame = frames_.first_frame(path.string(), 640, 640);
        if (frame) {
            EXPECT_TRUE(decode(*frame)) << keep;
        }
    }
}

TEST_F(VideoFrame, FramesOverThePixelBudgetAreNotDecoded) {
    // 12,000 × 9,000 is 108 megapixels, and decodes well enough otherwise.
    auto black = dir_ / "black.mov";
    auto empty = dir_ / "empty.mov";
    // The first file carries a complete picture, so refusing it depends on its size and not on
    // damage. The second declares 225 megapixels over a few bytes of data.
    ASSERT_TRUE(test::media::make_mjpeg_video(black, test::media::black_jpeg(12'000, 9'000), 12'000, 9'000));
    ASSERT_TRUE(test::media::make_mjpeg_video(empty, test::media::declared_jpeg(15'000, 15'000), 15'000, 15'000));
    // The callable is true only when both files are refused. It builds its own extractor rather
    // than using the fixture's, so that setup runs inside it too.
    test::expect_bounded([&] {
        FfmpegVideoFrames frames;
        return !frames.first_frame(black.string(), 640, 640) && !frames.first_frame(empty.string(), 640, 640);
    });
}

}  // namespace
}  // namespace quill::platform::media
