/*
 * Draws text into pictures, runs them through the Tesseract recognizer and checks the lines that
 * come back, then checks the errors for input it cannot use. Most pictures go straight from the
 * drawing fixtures to the recognizer; one takes a detour through JPEG encoding and the image
 * codec's thumbnail. Apart from one comparison between two runs, the checks look for a single word
 * per line, so small misreadings elsewhere in a line do not fail a test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "media_fixtures.h"
#include "platform/media/tesseract_recognizer.h"
#include "platform/media/vips_image_codec.h"

namespace quill::platform::media {
namespace {

// Used for failure messages, so that a wrong reading shows the recognized text in full.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

bool has_line_with(const std::vector<std::string>& lines, std::string_view word) {
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(word) != std::string::npos; });
}

TEST(TesseractRecognizer, ReadsLinesInOrderInBothLanguages) {
    Picture picture = test::media::text_picture(
        "Quillstack keeps the clipboard history\nPlain words on a second line\nПривіт, світе! Третій рядок", 1800,
        1000);
    TesseractRecognizer recognizer;
    auto lines = recognizer.recognize(picture);
    ASSERT_TRUE(lines) << lines.error().chain();
    ASSERT_EQ(lines->size(), 3u) << joined(*lines);
    EXPECT_NE((*lines)[0].find("clipboard"), std::string::npos) << joined(*lines);
    EXPECT_NE((*lines)[1].find("second"), std::string::npos) << joined(*lines);
    EXPECT_NE((*lines)[2].find("світе"), std::string::npos) << joined(*lines);
    for (const auto& line : *lines) {
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.back(), '\n');
        EXPECT_NE(line.front(), ' ');
    }

    // The same engine serves the next picture, which has no text at all.
    auto none = recognizer.recognize(test::media::blank_picture(1800, 1000));
    ASSERT_TRUE(none) << none.error().chain();
    EXPECT_TRUE(none->empty()) << joined(*none);

    // Once its models are let go, the next picture loads them again.
    recognizer.release();
    // The second call in a row covers releasing when the models are already gone.
    recognizer.release();
    auto again = recognizer.recognize(picture);
    ASSERT_TRUE(again) << again.error().chain();
    EXPECT_EQ(*again, *lines);
}

TEST(TesseractRecognizer, TransparentBackgroundReadsAsWhite) {
    // Black letters whose surroundings are fully transparent (their colour bytes are 0).
    Picture picture = test::media::text_picture("Transparent background text", 1200, 400, true);
    TesseractRecognizer recognizer;
    auto lines = recognizer.recognize(picture);
    ASSERT_TRUE(lines) << lines.error().chain();
    EXPECT_TRUE(has_line_with(*lines, "background")) << joined(*lines);
}

TEST(TesseractRecognizer, ReadsTheCodecsPictureOfALargeImage) {
    // As the recognition worker does it: an image clip decoded at 1800 pixels.
    Picture drawn = test::media::text_picture("Scaled down twice", 3600, 1200);
    Bytes rgb;
    rgb.reserve(drawn.rgba.size() / 4 * 3);
    // Drops the alpha byte of each four-byte pixel. Nothing is lost, because the picture was drawn
    // on opaque white.
    for (std::size_t i = 0; i < drawn.rgba.size(); i += 4) {
        rgb.insert(rgb.end(), {drawn.rgba[i], drawn.rgba[i + 1], drawn.rgba[i + 2]});
    }
    auto jpeg = encode_rgb_as_jpeg(rgb, drawn.width, drawn.height, 0);
    ASSERT_TRUE(jpeg);
    auto picture = VipsImageCodec().thumbnail_picture(*jpeg, 1800);
    ASSERT_TRUE(picture);
    // A width of 3600 shrinks by half to the 1800 asked for.
    EXPECT_EQ(picture->width, 1800);

    auto lines = TesseractRecognizer().recognize(*picture);
    ASSERT_TRUE(lines) << lines.error().chain();
    EXPECT_TRUE(has_line_with(*lines, "Scaled")) << joined(*lines);
}

TEST(TesseractRecognizer, ErrorsHaveAClearMessage) {
    TesseractRecognizer missing("xx-no-such-language");
    auto failed = missing.recognize(test::media::blank_picture(100, 100));
    ASSERT_FALSE(failed);
    // Construction with an unknown language succeeds and the error arrives with the first picture.
    // The short message names the problem, while the language itself is looked for in the full
    // chain.
    EXPECT_NE(failed.error().message().find("language data"), std::string::npos) << failed.error().chain();
    EXPECT_NE(failed.error().chain().find("xx-no-such-language"), std::string::npos);

    TesseractRecognizer recognizer;
    // A 10 × 10 RGBA picture needs 400 bytes, so 17 cannot match the declared size.
    Picture damaged{10, 10, Bytes(17, 0)};
    auto bad = recognizer.recognize(damaged);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("empty or damaged"), std::string::npos);
    EXPECT_FALSE(recognizer.recognize(Picture{}));
}

}  // namespace
}  // namespace quill::platform::media
