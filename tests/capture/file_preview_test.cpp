// Which file references get a preview, and how it is made, with services that answer what the test sets.
#include <gtest/gtest.h>

#include "capture/file_preview.h"

#include "clip/web_link.h"
#include "worker_fakes.h"

namespace quill::capture {
namespace {

using platform::ImageEncoding;

TEST(IsFileReference, FileUrlsAndLinksThatAreFiles) {
    // The file type counts whatever its contents are. A link counts only when it starts with
    // "file:" in any case, so the colon matters and "files" is not enough. Plain text never
    // counts, even if it holds a file address.
    EXPECT_TRUE(clip::is_file_reference({"public.file-url", to_bytes("anything")}));
    EXPECT_TRUE(clip::is_file_reference({"public.url", to_bytes("FiLe:/x")}));
    EXPECT_TRUE(clip::is_file_reference({"public.url", to_bytes("file:")}));
    EXPECT_FALSE(clip::is_file_reference({"public.url", to_bytes("files")}));
    EXPECT_FALSE(clip::is_file_reference({"public.url", to_bytes("https://example.com/")}));
    EXPECT_FALSE(clip::is_file_reference({"public.utf8-plain-text", to_bytes("file:///a.png")}));
}

class FilePreviewTest : public ::testing::Test {
protected:
    std::optional<FilePreview> preview_of(const std::string& url, const std::string& type = "public.file-url") {
        return file_preview(ClipItem{{{type, to_bytes(url)}}}, services);
    }

    test::FakeImageCodec images;
    test::FakeVideoFrames videos;
    test::FakeFileChecks files;
    // Points at the fakes above, so a test can change their answers after the fixture is built and
    // the next preview sees them.
    FilePreviewServices services{&images, &videos, &files};
};

TEST_F(FilePreviewTest, PicturesAreEncodedByTheirExtension) {
    // The fake's answers are keyed by the largest side asked for, here 640 pixels.
    images.file_results[640] = Bytes{7, 7};
    struct Case {
        const char* name;
        ImageEncoding encoding;
    };
    Case cases[] = {{"a.jpg", ImageEncoding::Jpeg},  {"a.JPE", ImageEncoding::Jpeg},  {"a.dng", ImageEncoding::Jpeg},
                    {"a.jpeg", ImageEncoding::Jpeg}, {"a.jfif", ImageEncoding::Jpeg}, {"a.heic", ImageEncoding::Jpeg},
                    {"a.HEIF", ImageEncoding::Jpeg}, {"a.png", ImageEncoding::Png},   {"a.tif", ImageEncoding::Png},
                    {"a.gif", ImageEncoding::Png},   {"a.bmp", ImageEncoding::Png},   {"a.tiff", ImageEncoding::Png},
                    {"a.webp", ImageEncoding::Png},  {"a.avif", ImageEncoding::Png},  {"x.y.Png", ImageEncoding::Png}};
    for (const auto& c : cases) {
        // Cleared for each name, so the single call checked below belongs to this case.
        images.file_calls.clear();
        auto preview = preview_of(std::string("file:///pictures/") + c.name);
        ASSERT_TRUE(preview) << c.name;
        EXPECT_EQ(preview->kind, "image");
        EXPECT_EQ(preview->thumbnail, (Bytes{7, 7}));
        ASSERT_EQ(images.file_calls.size(), 1u) << c.name;
        EXPECT_EQ(images.file_calls[0].path, std::string("/pictures/") + c.name);
        EXPECT_EQ(images.file_calls[0].max_pixels, 640);
        EXPECT_EQ(images.file_calls[0].encoding, c.encoding) << c.name;
    }
}

TEST_F(FilePreviewTest, OtherExtensionsAreNeverOpened) {
    // Both fakes are ready to answer, so a file opened by mistake would yield a preview and fail
    // the test.
    images.file_results[640] = Bytes{7};
    videos.frame = Bytes{8};
    // Only the last extension of the last path component decides: "archive.png.zip" is a zip, and
    // the ".png" of a folder doesn't count.
    for (const char* name : {"notes.txt", "archive.png.zip", "noextension", "folder.png/file", "trailingdot."}) {
        EXPECT_FALSE(preview_of(std::string("file:///d/") + name)) << name;
    }
    // The extension is judged first, so not even the check for a local file is made.
    EXPECT_TRUE(files.checked.empty());
    EXPECT_TRUE(images.file_calls.empty());
    EXPECT_TRUE(videos.calls.empty());
}

TEST_F(FilePreviewTest, AFileThatIsNotALocalRegularFileIsNotOpened) {
    images.file_results[640] = Bytes{7};
    files.local = false;
    EXPECT_FALSE(preview_of("file:///mnt/share/a.png"));
    // The check saw the path and the codec was not called, which shows that the check comes before
    // the file is opened.
    EXPECT_EQ(files.checked, (std::vector<std::string>{"/mnt/share/a.png"}));
    EXPECT_TRUE(images.file_calls.empty());
}

TEST_F(FilePreviewTest, ALargePreviewIsMadeAgainAtThreeHundredPixels) {
    // One byte over the limit of 393,216 bytes (384 KiB), which sets off the second attempt.
    images.file_results[640] = Bytes(393'217, 1);
    images.file_results[300] = Bytes(500'000, 2);
    auto preview = preview_of("file:///a.png");
    ASSERT_TRUE(preview);
    // The smaller one is taken whatever its size.
    EXPECT_EQ(preview->thumbnail.size(), 500'000u);
    ASSERT_EQ(images.file_calls.size(), 2u);
    EXPECT_EQ(images.file_calls[1].max_pixels, 300);

    images.file_calls.clear();
    // Exactly at the limit the first result is kept, and the codec is called only once.
    images.file_results[640] = Bytes(393'216, 1);
    preview = preview_of("file:///a.png");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->thumbnail.size(), 393'216u);
    EXPECT_EQ(images.file_calls.size(), 1u);
}

TEST_F(FilePreviewTest, VideosGiveTheirFirstFrame) {
    videos.frame = Bytes{0xFF, 0xD8};
    for (const char* name : {"a.mp4", "b.MOV", "c.m4v"}) {
        auto preview = preview_of(std::string("file:///v/") + name);
        ASSERT_TRUE(preview) << name;
        EXPECT_EQ(preview->kind, "video");
        EXPECT_EQ(preview->thumbnail, (Bytes{0xFF, 0xD8}));
    }
    // The fake records a call as the path and the size of the box, so this also pins the 640 pixel
    // bound for videos.
    EXPECT_EQ(videos.calls.front(), "/v/a.mp4 640x640");
    // A video that yields no frame gives no preview at all, not an empty one.
    videos.frame.reset();
    EXPECT_FALSE(preview_of("file:///v/a.mp4"));
}

TEST_F(FilePreviewTest, TheFirstReferenceThatYieldsAPreviewWins) {
    images.file_results[640] = Bytes{5};
    // The first entry is plain text and is passed over, the second is a file reference with an
    // extension that has no preview, and the third yields one. The fourth would work too but is
    // not tried, so the codec is called once.
    ClipItem item{{{"public.utf8-plain-text", to_bytes("file:///t/first.png")},
                   {"public.file-url", to_bytes("file:///t/notes.txt")},
                   {"public.url", to_bytes("file:///t/second.png")},
                   {"public.file-url", to_bytes("file:///t/third.png")}}};
    auto preview = file_preview(item, services);
    ASSERT_TRUE(preview);
    ASSERT_EQ(images.file_calls.size(), 1u);
    EXPECT_EQ(images.file_calls[0].path, "/t/second.png");
}

}  // namespace
}  // namespace quill::capture
