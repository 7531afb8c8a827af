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

#include <QColor>
#include <QImage>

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
constexpr const char* kXterm = "/usr/bin/xterm";
constexpr const char* kUrxvt = "/usr/bin/urxvt";
constexpr const char* kGrab = QUILLSTACK_SCREEN_GRAB;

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

    std::string active_window() {
        std::string id = test::run_process({kXdotool, "getactivewindow"}, env).out;
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
    // The windows bottom to top, as the window manager stacks them.
    std::vector<unsigned long> stacking() {
        std::string list = test::run_process({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, env).out;
        std::vector<unsigned long> ids;
        for (std::size_t at = list.find("0x"); at != std::string::npos; at = list.find("0x", at + 2))
            ids.push_back(std::stoul(list.substr(at), nullptr, 16));
        return ids;
    }
    bool above(const std::string& upper, const std::string& lower) {
        auto order = stacking();
        auto find = [&](const std::string& id) { return std::ranges::find(order, std::stoul(id)); };
        return find(upper) != order.end() && find(lower) != order.end() && find(upper) > find(lower);
    }
    // A dialog took the focus from the panel.
    std::string dialog_over(const std::string& panel) {
        std::string dialog;
        EXPECT_TRUE(eventually([&] {
            dialog = active_window();
            return !dialog.empty() && dialog != panel;
        })) << app->err();
        return dialog;
    }
    // The panel has the focus again, and keeps it past the tick's grace period.
    void expect_panel_focused(const std::string& panel) {
        EXPECT_TRUE(eventually([&] { return active_window() == panel; })) << "active: " << active_window();
        std::this_thread::sleep_for(800ms);
        EXPECT_EQ(active_window(), panel) << "the panel closed or lost the focus";
    }
    // The window's inside, on the screen.
    std::pair<int, int> top_left(const std::string& window) {
        std::string info = test::run_process({"/usr/bin/xwininfo", "-id", window}, env).out;
        auto number = [&](const std::string& label) {
            auto at = info.find(label);
            return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + label.size());
        };
        return {number("Absolute upper-left X:"), number("Absolute upper-left Y:")};
    }
    // --sync would wait for a move that does not come when the pointer is there already.
    void click_at(int x, int y, const char* button) {
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(100ms);
        xdotool({"click", button});
    }
    void right_click_first_card() {
        click_at(320, 170, "3");
        std::this_thread::sleep_for(400ms);
    }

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

// Name Clip…, Save Image…, the delete confirmation and + New Space, each answered both ways:
// when the dialog goes, the panel is still open and has the focus, so the next step (pinning
// to the new space, deleting another clip) needs no reopening.
TEST_F(EndToEnd, ThePanelStaysOpenAndFocusedAfterItsDialogs) {
    const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                                 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                                 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44,
                                 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x08, 0x19, 0x18,
                                 0x18, 0xFE, 0x03, 0x00, 0x2D, 0xE9, 0x05, 0xFB, 0x8B, 0x8C, 0x1D, 0x21, 0x00,
                                 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    copy("kept text");
    std::filesystem::path picture = dir / "picture.png";
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    std::int64_t before = clips();
    ASSERT_EQ(
        test::run_process({kXclip, "-selection", "clipboard", "-t", "image/png", "-i", picture.string()}, env).status,
        0);
    ASSERT_TRUE(eventually([&] { return clips() == before + 1; }));
    open_panel();
    const std::string panel = active_window();
    std::filesystem::path saved = dir / "saved.png";

    for (bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "Save Image… saved" : "Save Image… cancelled");
        right_click_first_card();
        // Paste, Copy, Paste as Plain Text, Preview, Name Clip…, Recognize Text, Save Image…
        xdotool({"key", "--delay", "60", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
        dialog_over(panel);
        if (confirmed) {
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "20", saved.string()});
            xdotool({"key", "Return"});
        } else {
            xdotool({"key", "Escape"});
        }
        expect_panel_focused(panel);
        EXPECT_EQ(std::filesystem::exists(saved), confirmed);
    }
    for (bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "Name Clip… saved" : "Name Clip… cancelled");
        right_click_first_card();
        xdotool({"key", "--delay", "60", "Down", "Down", "Down", "Down", "Down", "Return"});
        dialog_over(panel);
        if (confirmed) {
            xdotool({"type", "--delay", "20", "Named"});
            xdotool({"key", "Return"});
        } else {
            xdotool({"key", "Escape"});
        }
        expect_panel_focused(panel);
        EXPECT_EQ(db->query_int("SELECT count(*) FROM clips WHERE title = 'Named'").value_or(-1), confirmed ? 1 : 0);
    }
    for (bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "Delete Clip… deleted" : "Delete Clip… kept");
        std::int64_t listed = clips();
        xdotool({"key", "ctrl+BackSpace"});
        dialog_over(panel);
        // Cancel is the default button; Tab reaches Delete.
        if (confirmed)
            xdotool({"key", "--delay", "60", "Tab", "space"});
        else
            xdotool({"key", "Escape"});
        expect_panel_focused(panel);
        EXPECT_EQ(clips(), confirmed ? listed - 1 : listed);
    }
    for (bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "New Space created" : "New Space cancelled");
        auto spaces = [&] { return db->query_int("SELECT count(*) FROM spaces").value_or(-1); };
        std::int64_t existing = spaces();
        // "+ New Space" at the foot of the sidebar.
        click_at(105, 305, "1");
        dialog_over(panel);
        if (confirmed) {
            xdotool({"type", "--delay", "20", "Work"});
            xdotool({"key", "Return"});
        } else {
            xdotool({"key", "Escape"});
        }
        expect_panel_focused(panel);
        EXPECT_EQ(spaces(), confirmed ? existing + 1 : existing);
    }
}

// The settings window and the chooser it opens stack above the panel, which stays on top of
// every other window.
TEST_F(EndToEnd, SettingsAndItsDialogsAreAboveThePanel) {
    copy("a clip");
    open_panel();
    const std::string panel = active_window();
    xdotool({"key", "ctrl+comma"});
    std::string settings = dialog_over(panel);
    ASSERT_FALSE(settings.empty());
    EXPECT_TRUE(eventually([&] { return above(settings, panel); })) << "the settings window is under the panel";
    // Privacy, then "Add Apps…": the chooser of applications.
    auto [x, y] = top_left(settings);
    xdotool({"mousemove", "--sync", std::to_string(x + 185), std::to_string(y + 27)});
    xdotool({"click", "1"});
    std::this_thread::sleep_for(300ms);
    xdotool({"mousemove", "--sync", std::to_string(x + 100), std::to_string(y + 290)});
    xdotool({"click", "1"});
    std::string chooser;
    ASSERT_TRUE(eventually([&] {
        chooser = active_window();
        return !chooser.empty() && chooser != settings && chooser != panel;
    })) << "the chooser did not open";
    EXPECT_TRUE(eventually([&] { return above(chooser, panel); })) << "the chooser is under the panel";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(eventually([&] { return active_window() == settings; }));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(eventually([&] { return active_window() == panel; })) << "back to the panel";
}

// A theme change while the panel is open repaints it at once: the "Clip Actions" button's
// title is light on the dark panel, not dark on dark.
TEST_F(EndToEnd, AThemeChangeRepaintsTheOpenPanel) {
    copy("a clip");
    open_panel();
    const std::string panel = active_window();
    // The button, from the panel's bottom-right corner: the panel spans 8 … 1272, 6 … 332.
    auto lightest = [&]() {
        std::filesystem::path shot = dir / "button.png";
        test::run_process({kGrab, shot.string(), "1152", "299", "106", "25"}, env);
        QImage image(QString::fromStdString(shot.string()));
        int best = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) best = std::max(best, QColor(image.pixel(x, y)).lightness());
        return best;
    };
    auto darkest = [&]() {
        std::filesystem::path shot = dir / "fill.png";
        test::run_process({kGrab, shot.string(), "1000", "150", "20", "20"}, env);
        QImage image(QString::fromStdString(shot.string()));
        return image.isNull() ? -1 : QColor(image.pixel(image.width() / 2, image.height() / 2)).lightness();
    };
    ASSERT_GT(darkest(), 200) << "the light panel";
    xdotool({"key", "ctrl+comma"});
    std::string settings = dialog_over(panel);
    auto [x, y] = top_left(settings);
    // Appearance, the theme pop-up, "Dark", Save.
    xdotool({"mousemove", "--sync", std::to_string(x + 375), std::to_string(y + 27)});
    xdotool({"click", "1"});
    std::this_thread::sleep_for(300ms);
    xdotool({"mousemove", "--sync", std::to_string(x + 290), std::to_string(y + 157)});
    xdotool({"click", "1"});
    std::this_thread::sleep_for(300ms);
    xdotool({"key", "--delay", "80", "Down", "Down", "Return"});
    std::this_thread::sleep_for(200ms);
    xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return active_window() == panel; })) << "back to the panel";
    ASSERT_TRUE(eventually([&] { return darkest() < 80; })) << "the panel did not turn dark";
    EXPECT_TRUE(eventually([&] { return lightest() > 170; })) << "the button's title is dark on dark";
}

// Debian's xterm and rxvt-unicode bind no Ctrl+Shift+V: the clip arrives through PRIMARY and
// Shift+Insert.
TEST_F(EndToEnd, AStockXtermAndUrxvtReceiveThePastedClip) {
    for (const char* terminal : {kXterm, kUrxvt}) {
        SCOPED_TRACE(terminal);
        if (::access(terminal, X_OK) != 0) GTEST_SKIP() << "needs " << terminal << " (scripts/install-deps.sh)";
        std::filesystem::path typed = dir / "typed";
        std::filesystem::remove(typed);
        const std::string clip = std::string("pasted into ") + std::filesystem::path(terminal).filename().string();
        Process xterm({terminal, "-T", "Xterm target", "-e", "sh", "-c",
                       "stty raw -echo; head -c " + std::to_string(clip.size()) + " > '" + typed.string() + "'"},
                      env);
        copy(clip);
        ASSERT_TRUE(eventually([&] {
            test::run_process({kXdotool, "search", "--name", "Xterm target", "windowactivate"}, env);
            return active_window_name() == "Xterm target\n";
        })) << xterm.err();
        xdotool({"key", "shift+super+v"});
        ASSERT_TRUE(eventually([&] { return active_window_name() == "Quillstack\n"; })) << app->err();
        xdotool({"key", "Return"});
        EXPECT_TRUE(eventually([&] { return slurp(typed) == clip; })) << "typed: " << slurp(typed) << app->err();
        EXPECT_TRUE(xterm.wait(10s).has_value()) << "the terminal did not end";
    }
}

}  // namespace
}  // namespace quill
