// The Wayland writer under a headless sway of its own (with-sway.sh), read back with wl-paste.
#include "platform/wayland/clipboard_writer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "platform/fake/stepped_time.h"
#include "support/eventually.h"
#include "support/process.h"

namespace quill::platform::wayland {
namespace {

using namespace std::chrono_literals;

Representation text(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }

class WaylandWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("WAYLAND_DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs a compositor (run through with-sway.sh)";
        for (const char* tool : {"wl-paste", "wl-copy"}) {
            auto found = test::find_program(tool);
            if (!found) GTEST_SKIP() << tool << " is not installed";
            tools_[tool] = *found;
        }
        auto opened = WaylandClipboardWriter::open(clock_);
        ASSERT_TRUE(opened) << opened.error().chain();
        writer_ = std::move(*opened);
    }

    std::string paste(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), tools_["wl-paste"]);
        return test::run_process(std::move(arguments), {}).out;
    }

    platform::fake::SteppedTime clock_;
    std::unique_ptr<WaylandClipboardWriter> writer_;
    std::map<std::string, std::string> tools_;
};

// xterm pastes PRIMARY with Shift+Insert: it gets the clip with every type the clipboard has,
// the marker of our own copies included, and the clipboard keeps it too.
TEST_F(WaylandWriterTest, SharedWithThePrimarySelectionTheClipIsOfferedThereWithTheSameTypes) {
    ASSERT_TRUE(writer_->write(
        {ClipItem{{text("public.utf8-plain-text", "Привіт, xterm"), text("public.html", "<b>hi</b>")}}}));
    auto shared = writer_->share_with_primary();
    ASSERT_TRUE(shared) << shared.error().chain();
    std::string types = paste({"--list-types"});
    EXPECT_NE(types.find("text/html"), std::string::npos) << types;
    EXPECT_EQ(paste({"--primary", "--list-types"}), types);
    EXPECT_EQ(paste({"--primary", "--no-newline"}), "Привіт, xterm");
    EXPECT_EQ(paste({"--primary", "--no-newline", "--type", "text/html"}), "<b>hi</b>");
    EXPECT_EQ(paste({"--no-newline"}), "Привіт, xterm");
    EXPECT_TRUE(writer_->owns_clipboard());
}

// Someone else's copy since the write is not ours to put on PRIMARY.
TEST_F(WaylandWriterTest, AClipboardTakenSinceTheWriteIsNotShared) {
    ASSERT_TRUE(writer_->write({ClipItem{{text("public.utf8-plain-text", "ours")}}}));
    test::Process other({tools_["wl-copy"], "--foreground", "theirs"}, {});
    ASSERT_TRUE(test::eventually([&] { return !writer_->owns_clipboard(); }, 10s)) << other.err();
    auto shared = writer_->share_with_primary();
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error().message(), "Another application took the clipboard in the meantime.");
    EXPECT_NE(paste({"--primary", "--no-newline"}), "ours");
    other.signal(SIGTERM);
    other.wait(5s);
}

// Many pastes at once, each larger than a pipe holds, are all served in full.
TEST_F(WaylandWriterTest, ManyPastesAtOnceAllGetTheClip) {
    std::string clip;
    for (int line = 0; clip.size() < (256u << 10); ++line) clip += "строка " + std::to_string(line) + " of the clip\n";
    ASSERT_TRUE(writer_->write({ClipItem{{text("public.utf8-plain-text", clip)}}}));
    std::vector<std::unique_ptr<test::Process>> pasters;
    for (int i = 0; i < 40; ++i)
        pasters.push_back(std::make_unique<test::Process>(std::vector<std::string>{tools_["wl-paste"], "--no-newline"},
                                                          std::map<std::string, std::optional<std::string>>{}));
    for (std::size_t i = 0; i < pasters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pasters[i]->wait(30s), 0) << pasters[i]->err();
        EXPECT_TRUE(pasters[i]->out() == clip) << pasters[i]->out().size() << " of " << clip.size() << " bytes";
    }
    EXPECT_TRUE(writer_->owns_clipboard());
}

}  // namespace
}  // namespace quill::platform::wayland
