/*
 * Saves clips into a temporary history, puts them on a real X11 clipboard with write_selected_clip
 * and reads them back through xclip, to check what another program would receive. An OutputCase
 * holds the stored content, the output mode and the targets to ask for; the parameterised test
 * saves the content, writes it and compares the targets one by one. The fixture owns the history,
 * the clipboard writer and the fakes passed along in OutputServices. Reads go through
 * run_while_serving, because in X11 the program that owns a selection has to answer requests for
 * it itself.
 */
#include <gtest/gtest.h>

#include "output/clip_output.h"
#include "platform/fake/fake_clipboard_writer.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/x11/clipboard_writer.h"
#include "store/database.h"
#include "store/save.h"
#include "platform/fake/stepped_time.h"
#include "support/serving.h"
#include "support/temp_dir.h"

namespace quill::output {
namespace {

Representation rep(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }

// One target to ask xclip for. An empty string differs from none: the target must then be offered
// and carry no bytes, as the org.nspasteboard.RestoredType marker does.
struct Expected {
    std::string target;
    std::optional<std::string> data;  // none: the target is not offered
};

struct OutputCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique among the
    // cases and free of spaces and punctuation.
    const char* name;
    ClipContent content;
    OutputMode mode;
    // Stored in the clip's ocr column after saving; empty leaves the column as save_clip wrote it.
    std::string recognized;
    std::vector<Expected> reads;
};

class OutputOnX11 : public testing::TestWithParam<OutputCase> {
protected:
    // A skip or a failed ASSERT here returns at once and GoogleTest then leaves out the test body,
    // so the bodies may dereference db and clipboard without checking them.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        auto opened = store::open_history(dir.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        db.emplace(std::move(*opened));
        auto writer = platform::x11::X11ClipboardWriter::open(clock);
        ASSERT_TRUE(writer) << writer.error().chain();
        clipboard = std::move(*writer);
    }

    // Asks for one target as another program would. The clipboard is served while xclip runs;
    // merely waiting for the child would leave its request unanswered, since this process owns the
    // selection.
    test::Finished read(const std::string& target) {
        return test::run_while_serving(*clipboard, {"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", target});
    }

    // Declared first and so destroyed last: the history in it is closed before the directory goes.
    test::TempDir dir;
    std::optional<store::Connection> db;
    // Stands before the writer that is opened with it, so it is destroyed after the writer.
    platform::fake::SteppedTime clock;
    std::unique_ptr<platform::x11::X11ClipboardWriter> clipboard;
    platform::fake::FakeWindowSystem windows;
    platform::fake::FakePasteAccess access{true};
};

TEST_P(OutputOnX11, ReadBackWithXclip) {
    const OutputCase& c = GetParam();
    auto saved = store::save_clip(*db, c.content, {"Editor", ""}, {}, 1'700'000'000'000);
    ASSERT_TRUE(saved && saved->status == store::SaveStatus::Saved);
    // The recognised text is put straight into the row, so no recognition has to run. The row must
    // exist first, which is why this follows the save and uses its id.
    if (!c.recognized.empty()) {
        ASSERT_TRUE(db->exec("UPDATE clips SET ocr = '" + c.recognized + "' WHERE id = " + std::to_string(saved->id)));
    }
    OutputServices services{*clipboard, windows, access, clock, 1};
    auto written = write_selected_clip(*db, WriteRequest{saved->id, c.mode, false, std::nullopt, {}}, services);
    ASSERT_TRUE(written) << written.error().chain();
    for (const Expected& expected : c.reads) {
        // All targets of a case share this loop; the trace tells which one a failure belongs to.
        SCOPED_TRACE(expected.target);
        test::Finished out = read(expected.target);
        if (!expected.data) {
            // xclip exits with an error for a target the owner does not offer. There is no data to
            // compare, so the loop moves on before the empty optional is dereferenced.
            EXPECT_NE(out.status, 0) << "offered: " << out.out;
            continue;
        }
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, *expected.data);
    }
    // Whatever was written carries the marker that keeps the capture from recording it.
    EXPECT_NE(read("TARGETS").out.find("org.nspasteboard.RestoredType"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOnX11,
    testing::Values(
        // The link as text, the link with its title; the page's HTML stays behind.
        OutputCase{"Link",
                   {ClipItem{{rep("public.html", "<a href=\"https://example.org/p\">P</a>"),
                              rep("public.url", "https://example.org/p"), rep("public.url-name", "P")}}},
                   OutputMode::Paste,
                   "",
                   {{"UTF8_STRING", "https://example.org/p"},
                    {"text/plain", "https://example.org/p"},
                    {"text/html", std::nullopt},
                    {"org.nspasteboard.RestoredType", ""}}},
        OutputCase{"RichTextAsPlainText",
                   {ClipItem{{rep("public.html", "<b>bold</b>"), rep("public.utf8-plain-text", "bold")}}},
                   OutputMode::PastePlainText,
                   "",
                   {{"UTF8_STRING", "bold"}, {"text/html", std::nullopt}}},
        OutputCase{"RecognisedText",
                   {ClipItem{{rep("public.png", "\x89PNG\r\n")}}},
                   OutputMode::PastePlainText,
                   "Invoice 7",
                   {{"UTF8_STRING", "Invoice 7"}, {"image/png", std::nullopt}}},
        OutputCase{"FilePathsAsPlainText",
                   {ClipItem{{rep("public.file-url", "file:///home/me/a%20b.txt")}},
                    ClipItem{{rep("public.file-url", "file:///srv/c")}}},
                   OutputMode::PastePlainText,
                   "",
                   {{"UTF8_STRING", "/home/me/a b.txt\n/srv/c"}, {"text/uri-list", std::nullopt}}},
        OutputCase{"FilesForFileManagers",
                   {ClipItem{{rep("public.file-url", "file:///home/me/a%20b.txt")}},
                    ClipItem{{rep("public.file-url", "file:///srv/c")}}},
                   OutputMode::Paste,
                   "",
                   {{"text/uri-list", "file:///home/me/a%20b.txt\r\nfile:///srv/c\r\n"},
                    {"x-special/gnome-copied-files", "copy\nfile:///home/me/a%20b.txt\nfile:///srv/c"},
                    {"UTF8_STRING", "/home/me/a b.txt\n/srv/c"}}},
        // The card shows all three; so does what a paste gets.
        OutputCase{
            "SeveralTextItems",
            {ClipItem{{rep("public.utf8-plain-text", "FIRST")}}, ClipItem{{rep("public.utf8-plain-text", "SECOND")}},
             ClipItem{{rep("public.utf8-plain-text", "THIRD")}}},
            OutputMode::Paste,
            "",
            {{"UTF8_STRING", "FIRST\nSECOND\nTHIRD"}, {"text/plain", "FIRST\nSECOND\nTHIRD"}}},
        OutputCase{"ImageAsStored",
                   {ClipItem{{rep("public.png", "\x89PNG\r\n")}}},
                   OutputMode::Copy,
                   "",
                   {{"image/png", "\x89PNG\r\n"}, {"org.nspasteboard.RestoredType", ""}}}),
    [](const testing::TestParamInfo<OutputCase>& param) { return std::string(param.param.name); });

// The image has no recognised text, so a plain text paste has nothing to offer and must fail
// before it touches the clipboard. This runs once without a parameter, although the fixture takes
// one, so GetParam() must not be called here.
TEST_F(OutputOnX11, NoTextLeavesTheClipboardAlone) {
    auto text = store::save_clip(*db, {ClipItem{{rep("public.utf8-plain-text", "before")}}}, {"Editor", ""}, {}, 1);
    auto image = store::save_clip(*db, {ClipItem{{rep("public.png", "\x89PNG")}}}, {"Editor", ""}, {}, 2);
    ASSERT_TRUE(text && image);
    OutputServices services{*clipboard, windows, access, clock, 1};
    // Has to succeed first: "before" on the clipboard is what shows afterwards that the refused
    // write changed nothing.
    ASSERT_TRUE(write_selected_clip(*db, WriteRequest{text->id, OutputMode::Copy, false, std::nullopt, {}}, services));
    auto refused = write_selected_clip(
        *db, WriteRequest{image->id, OutputMode::PastePlainText, false, std::nullopt, {}}, services);
    ASSERT_FALSE(refused);
    EXPECT_EQ(read("UTF8_STRING").out, "before");
}

}  // namespace
}  // namespace quill::output
