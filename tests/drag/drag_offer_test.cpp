/*
 * Checks how the content of a clip becomes what a drag hands over: URIs, plain text, HTML, typed
 * data and files. prepare_drag() returns either an offer or an error with a message for the user.
 * Image bytes are written to a file in the drag folder, while links to files are passed on as URIs
 * and leave the disk alone. The tests work inside a temporary directory and compare the offer with
 * what is really on disk.
 */
#include "drag/drag_offer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "clip/web_link.h"
#include "support/temp_dir.h"

namespace quill::drag {
namespace {

using test::TempDir;

// A literal passed here ends at its first NUL byte, so the data of these cases cannot contain one.
Representation rep(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }

// A file that cannot be opened reads as an empty string, so compare the result with text that is
// not empty.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DragOffer, AnImageBecomesAFileInTheDragFolder) {
    TempDir dir;
    auto folder = dir / "app.quillstack.Quillstack.drag";
    // Nothing here creates the folder, so prepare_drag() has to, with the mode checked below.
    auto offer = prepare_drag({ClipItem{{rep("public.jpeg", "\xFF\xD8jpeg bytes")}}}, folder);
    ASSERT_TRUE(offer) << offer.error().chain();
    ASSERT_EQ(offer->files.size(), 1u);
    const auto& file = offer->files[0];
    EXPECT_EQ(file.parent_path(), folder);
    EXPECT_TRUE(file.filename().string().starts_with("Quillstack-"));
    // Only the length is compared, as the middle of the name differs per drag: 11 characters of
    // prefix, 6 that vary and 4 of extension make 21.
    EXPECT_EQ(file.filename().string().size(), std::string("Quillstack-abcdef.jpg").size());
    EXPECT_EQ(file.extension(), ".jpg");
    EXPECT_EQ(slurp(file), "\xFF\xD8jpeg bytes");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode. What is left must be read and write for the
    // owner alone, and 0700 for the folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(offer->uris, std::vector<std::string>{clip::file_url(file.string())});
    ASSERT_EQ(offer->data.size(), 1u);
    EXPECT_EQ(offer->data[0].first, "image/jpeg");

    // Two drags of the same picture never share a file.
    auto again = prepare_drag({ClipItem{{rep("public.png", "png")}}}, folder);
    ASSERT_TRUE(again);
    EXPECT_NE(again->files[0], file);
    // The bytes are just the word "png", so the extension comes from the declared type and not
    // from the content.
    EXPECT_EQ(again->files[0].extension(), ".png");

    discard_drag_files(*offer);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(DragOffer, FilesGiveTheirAbsoluteUris) {
    TempDir dir;
    auto offer = prepare_drag({ClipItem{{rep("public.file-url", "file:///home/me/a%20b.txt")}},
                               ClipItem{{rep("public.url", "file://localhost/srv/c%C3%A9")}}},
                              dir / "drag");
    ASSERT_TRUE(offer) << offer.error().chain();
    EXPECT_EQ(offer->uris, (std::vector<std::string>{"file:///home/me/a%20b.txt", "file:///srv/c%C3%A9"}));
    EXPECT_TRUE(offer->files.empty());
    // A file drag needs no folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "drag"));
}

TEST(DragOffer, APlainTextLinkIsALinkToo) {
    TempDir dir;
    auto link = prepare_drag({ClipItem{{rep("public.utf8-plain-text", "https://example.org/a?b=1")}}}, dir / "d");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text, "https://example.org/a?b=1");
    // The link is offered both as text and as a URI, so a target that takes either one can use it;
    // plain words below fill only the text.
    EXPECT_EQ(link->uris, std::vector<std::string>{"https://example.org/a?b=1"});

    auto words = prepare_drag({ClipItem{{rep("public.utf8-plain-text", "just words")}}}, dir / "d");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text, "just words");
    EXPECT_TRUE(words->uris.empty());

    auto rich =
        prepare_drag({ClipItem{{rep("public.html", "<b>x</b>"), rep("public.utf8-plain-text", "x")}}}, dir / "d");
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->html, "<b>x</b>");
    EXPECT_EQ(rich->text, "x");
}

TEST(DragOffer, Refusals) {
    TempDir dir;
    struct Case {
        const char* name;
        ClipContent content;
        const char* message;
    };
    for (const Case& c : {
             // A clip with no items has a message of its own. The other five name a file that
             // cannot be located on this machine and share one message: "server" is not the local
             // host, and an https address under a file type is refused and not offered as a link.
             // An escaped %00 would cut the path short in C calls, turning "/tmp/a%00b" into
             // "/tmp/a".
             Case{"empty", {}, "The clip is empty."},
             Case{"remote file",
                  {ClipItem{{rep("public.file-url", "file://server/share/a")}}},
                  "The file location is unavailable."},
             Case{"not a file URL",
                  {ClipItem{{rep("public.file-url", "https://example.org/")}}},
                  "The file location is unavailable."},
             // Read as "/share/a", a folder the clip never named.
             Case{"relative file URL",
                  {ClipItem{{rep("public.file-url", "file:share/a")}}},
                  "The file location is unavailable."},
             Case{"no path", {ClipItem{{rep("public.url", "file://localhost")}}}, "The file location is unavailable."},
             Case{"NUL in the path",
                  {ClipItem{{rep("public.file-url", "file:///tmp/a%00b")}}},
                  "The file location is unavailable."},
         }) {
        SCOPED_TRACE(c.name);
        auto offer = prepare_drag(c.content, dir / "drag");
        // error() is read next, so an offer that was made by mistake has to end the test here.
        ASSERT_FALSE(offer);
        EXPECT_EQ(offer.error().message(), c.message);
    }
}

TEST(DragOffer, TheFolderMustBeTheUsersOwn) {
    TempDir dir;
    std::filesystem::create_directory(dir / "elsewhere");
    // The link leads to a real directory, so a check that followed links would accept it.
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "drag");
    auto offer = prepare_drag({ClipItem{{rep("public.png", "png")}}}, dir / "drag");
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().message(), "The drag folder is unavailable.");
    // Refusing is not enough: the picture must not have been written through the link first.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));

    // A file where the folder should be is refused too.
    std::ofstream(dir / "plain") << "x";
    EXPECT_FALSE(prepare_drag({ClipItem{{rep("public.png", "png")}}}, dir / "plain"));
}

}  // namespace
}  // namespace quill::drag
