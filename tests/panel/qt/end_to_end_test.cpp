// The application on a real X server with a window manager: copies made with xclip, the
// shortcut and keys pressed with xdotool, and what arrives in a window of another program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "store/sqlite.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Process;

constexpr const char* kApp = QUILLSTACK_APP;
constexpr const char* kTarget = QUILLSTACK_PASTE_TARGET;
constexpr const char* kOwner = QUILLSTACK_CLIPBOARD_OWNER;
constexpr const char* kXclip = "/usr/bin/xclip";
constexpr const char* kXdotool = "/usr/bin/xdotool";

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        if (::access(kXclip, X_OK) != 0 || ::access(kXdotool, X_OK) != 0) GTEST_SKIP() << "needs xclip and xdotool";
        std::filesystem::create_directories(run);
        ::chmod(run.c_str(), 0700);
        env = {{"XDG_DATA_HOME", (dir / "data").string()},
               {"XDG_CONFIG_HOME", (dir / "config").string()},
               {"XDG_RUNTIME_DIR", run.string()},
               {"LANGUAGE", "en"},
               // ctest runs the widget tests offscreen; these windows are real.
               {"QT_QPA_PLATFORM", std::nullopt}};
        // A login-item start shows nothing, as after a reboot: the shortcut opens the panel.
        app = std::make_unique<Process>(std::vector<std::string>{kApp, "--login-item"}, env);
        target = std::make_unique<Process>(
            std::vector<std::string>{kTarget, (dir / "text").string(), (dir / "drop").string()}, env);
        ASSERT_TRUE(eventually([&] { return target->out().find("ready") != std::string::npos; }));
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "data/Quillstack/history.sqlite3"); }))
            << app->err();
        auto opened = store::Connection::open((dir / "data/Quillstack/history.sqlite3").string(),
                                              {.read_only = true, .create = false, .no_follow = true});
        ASSERT_TRUE(opened) << opened.error().chain();
        db.emplace(std::move(*opened));
        // What is on the clipboard when the recorder starts is never recorded: copy until a
        // copy is, and the application is ready.
        ASSERT_TRUE(eventually(
            [&] {
                test::run_process({kXclip, "-selection", "clipboard", "-i"}, env, 10s, "warming up");
                return eventually([&] { return clips() > 0; }, 300ms);
            },
            30s))
            << app->err();
    }

    void TearDown() override {
        if (app) {
            app->signal(SIGTERM);
            app->wait(10s);
        }
    }

    std::int64_t clips() { return db ? db->query_int("SELECT count(*) FROM clips").value_or(-1) : -1; }

    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), kXdotool);
        auto done = test::run_process(args, env);
        EXPECT_EQ(done.status, 0) << done.err;
    }

    std::string active_window_name() {
        return test::run_process({kXdotool, "getactivewindow", "getwindowname"}, env).out;
    }

    // Copies with xclip, which serves the text until the next copy, and waits until it is recorded.
    void copy(const std::string& text) {
        std::int64_t before = clips();
        ASSERT_EQ(test::run_process({kXclip, "-selection", "clipboard", "-i"}, env, 10s, text).status, 0);
        ASSERT_TRUE(eventually([&] { return clips() == before + 1; })) << "never recorded: " << text;
    }

    // Brings the target window forward once the window manager has mapped it.
    void focus_target() {
        ASSERT_TRUE(eventually([&] {
            test::run_process({kXdotool, "search", "--name", "Paste target", "windowactivate"}, env);
            return active_window_name() == "Paste target\n";
        })) << "active: "
            << active_window_name();
    }

    void open_panel() {
        focus_target();
        xdotool({"key", "shift+super+v"});
        ASSERT_TRUE(eventually([&] { return active_window_name() == "Quillstack\n"; })) << app->err();
    }

    std::string field() { return slurp(dir / "text"); }

    test::TempDir dir;
    std::filesystem::path run = dir / "run";
    std::map<std::string, std::optional<std::string>> env;
    std::unique_ptr<Process> app;
    std::unique_ptr<Process> target;
    std::optional<store::Connection> db;
};

TEST_F(EndToEnd, TypeTwoLettersAndReturnPastesWhereTheCaretWas) {
    for (const char* text : {"first clip", "second clip", "third clip"}) copy(text);
    open_panel();
    xdotool({"type", "--delay", "40", "sec"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return field() == "second clip"; })) << "field: " << field();
    EXPECT_EQ(active_window_name(), "Paste target\n");
    // What the panel wrote back is not recorded again.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(clips(), 4);
}

TEST_F(EndToEnd, QuickPickPastesTheSecondCard) {
    for (const char* text : {"alpha", "beta", "gamma"}) copy(text);
    open_panel();
    xdotool({"key", "ctrl+2"});
    ASSERT_TRUE(eventually([&] { return field() == "beta"; })) << "field: " << field();
    EXPECT_EQ(clips(), 4);
}

TEST_F(EndToEnd, ShiftReturnPastesARichClipAsPlainText) {
    std::int64_t before = clips();
    Process owner({kOwner, "--text", "text/html", "<b>bold</b> words", "--text", "UTF8_STRING", "bold words"}, env);
    ASSERT_TRUE(eventually([&] { return clips() == before + 1; })) << owner.err();
    ASSERT_EQ(db->query_int("SELECT count(*) FROM clips WHERE kind = 'rich'").value_or(0), 1);

    open_panel();
    xdotool({"key", "shift+Return"});
    ASSERT_TRUE(eventually([&] { return field() == "bold words"; })) << "field: " << field();
    // Only plain text went out: no HTML for the field to take.
    auto targets = test::run_process({kXclip, "-o", "-selection", "clipboard", "-t", "TARGETS"}, env);
    EXPECT_EQ(targets.out.find("text/html"), std::string::npos) << targets.out;
    EXPECT_NE(targets.out.find("UTF8_STRING"), std::string::npos) << targets.out;
}

TEST_F(EndToEnd, EscapeClosesWithoutPasting) {
    copy("nothing to see");
    open_panel();
    xdotool({"key", "Escape"});
    ASSERT_TRUE(eventually([&] { return active_window_name() == "Paste target\n"; }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(field(), "");
}

TEST_F(EndToEnd, DraggingAnImageCardDropsAFileFromTheDragFolder) {
    // A 2 × 2 PNG, copied as an image.
    const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                                 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                                 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44,
                                 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x08, 0x19, 0x18,
                                 0x18, 0xFE, 0x03, 0x00, 0x2D, 0xE9, 0x05, 0xFB, 0x8B, 0x8C, 0x1D, 0x21, 0x00,
                                 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::filesystem::path picture = dir / "picture.png";
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    std::int64_t before = clips();
    ASSERT_EQ(
        test::run_process({kXclip, "-selection", "clipboard", "-t", "image/png", "-i", picture.string()}, env).status,
        0);
    ASSERT_TRUE(eventually([&] { return clips() == before + 1; }));
    open_panel();
    // The first card: the panel's left edge 8, sidebar 194, card 228 wide; the strip 41
    // points below the panel's top at 6. The drop area: the lower part of the target window.
    xdotool({"mousemove", "--sync", "320", "170"});
    xdotool({"mousedown", "1"});
    for (int y = 180; y <= 560; y += 40) xdotool({"mousemove", "--sync", "315", std::to_string(y)});
    xdotool({"mousemove", "--sync", "310", "570"});
    std::this_thread::sleep_for(300ms);
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(eventually([&] { return !slurp(dir / "drop").empty(); }))
        << "dropped: " << std::filesystem::exists(dir / "drop") << " active: " << active_window_name() << app->err()
        << target->err();
    std::string dropped = slurp(dir / "drop");
    std::string folder = "file://" + (run / "app.quillstack.Quillstack.drag").string() + "/Quillstack-";
    EXPECT_EQ(dropped.rfind(folder, 0), 0u) << dropped;
    EXPECT_EQ(dropped.substr(dropped.size() - 4), ".png") << dropped;
    // The drop copied the clip: the panel has closed.
    EXPECT_TRUE(eventually([&] { return active_window_name() != "Quillstack\n"; }));
}

TEST_F(EndToEnd, TheClipboardOutlivesTheApplicationThatCopied) {
    std::int64_t before = clips();
    Process xclip({kXclip, "-selection", "clipboard", "-quiet", "-i"}, env, "kept alive");
    ASSERT_TRUE(eventually([&] { return clips() == before + 1; }));
    xclip.signal(SIGKILL);
    ASSERT_TRUE(xclip.wait(5s));
    ASSERT_TRUE(eventually([&] {
        return test::run_process({kXclip, "-o", "-selection", "clipboard"}, env, 5s).out == "kept alive";
    }));
    // Putting it back is not a new copy.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(clips(), before + 1);
}

}  // namespace
}  // namespace quill
