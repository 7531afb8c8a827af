// The application on a desktop with a tray, driven as a user drives it: the tray icon, its
// menu, the global shortcut, a second launch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::Process;

std::string tool(std::vector<std::string> argv) { return test::run_process(std::move(argv), {}, 10s).out; }

template <class Predicate>
bool wait_until(Predicate predicate, std::chrono::milliseconds timeout = 15s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return predicate();
}

std::vector<std::string> windows_of(int pid, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv{"/usr/bin/xdotool", "search", "--all", "--pid", std::to_string(pid)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::istringstream lines(tool(argv));
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    std::string parent;
};

Geometry geometry(const std::string& window) {
    std::string info = tool({"/usr/bin/xwininfo", "-id", window});
    std::string tree = tool({"/usr/bin/xwininfo", "-tree", "-id", window});
    auto number = [&](const char* label) {
        std::smatch match;
        std::regex pattern(std::string(label) + R"(:\s+(-?\d+))");
        return std::regex_search(info, match, pattern) ? std::stoi(match[1]) : 0;
    };
    Geometry g{number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
    std::smatch parent;
    if (std::regex_search(tree, parent, std::regex(R"(Parent window id: (0x[0-9a-f]+))"))) g.parent = parent[1];
    return g;
}

std::string root_window() {
    std::smatch match;
    std::string info = tool({"/usr/bin/xwininfo", "-root"});
    return std::regex_search(info, match, std::regex(R"(Window id: (0x[0-9a-f]+))")) ? std::string(match[1]) : "";
}

// A running Quillstack with a history, defaults and runtime folder of its own.
class DesktopApp {
public:
    explicit DesktopApp(std::vector<std::string> arguments = {"--login-item"}) {
        std::filesystem::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        std::vector<std::string> argv{QUILLSTACK_BIN};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        process = std::make_unique<Process>(argv, env());
    }

    std::map<std::string, std::optional<std::string>> env() const {
        return {{"XDG_DATA_HOME", (dir / "data").string()},
                {"XDG_CONFIG_HOME", (dir / "config").string()},
                {"XDG_RUNTIME_DIR", (dir / "run").string()},
                {"LANGUAGE", "en"},
                {"QT_QPA_PLATFORM", "xcb"}};
    }

    // The window the tray embedded, once it did.
    std::optional<std::string> tray_icon() {
        std::optional<std::string> found;
        wait_until([&] {
            for (const auto& window : windows_of(process->pid())) {
                if (tool({"/usr/bin/xprop", "-id", window, "_XEMBED_INFO"}).find(" = ") == std::string::npos) continue;
                if (geometry(window).parent != root_window()) found = window;
            }
            return found.has_value();
        });
        return found;
    }

    // Right-clicks the tray icon and picks a menu entry with the keyboard.
    void choose_from_menu(const std::string& icon, const std::vector<std::string>& keys) {
        Geometry at = geometry(icon);
        // The menu is the one window more on the screen while it is open.
        std::size_t shown = visible_windows();
        auto menu_open = [&] { return visible_windows() > shown; };
        // A click right after the menu closed may go to the closing menu; then it is clicked again.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            tool({"/usr/bin/xdotool", "mousemove", "0", "400"});
            tool({"/usr/bin/xdotool", "mousemove", std::to_string(at.x + at.width / 2),
                  std::to_string(at.y + at.height / 2), "click", "3"});
            opened = wait_until(menu_open, 3s);
        }
        ASSERT_TRUE(opened) << "the tray menu did not open";
        std::vector<std::string> argv{"/usr/bin/xdotool", "key", "--delay", "50"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        tool(argv);
        ASSERT_TRUE(wait_until([&] { return !menu_open(); })) << "the tray menu did not close";
    }

    std::size_t visible_windows() { return windows_of(process->pid(), {"--onlyvisible"}).size(); }
    // What action 1 shows: the history panel, or while it is missing the alert saying so.
    bool shows_quillstack_window() {
        return !windows_of(process->pid(), {"--onlyvisible", "--name", "^Quillstack$"}).empty();
    }

    std::string preference(const std::string& field) {
        auto prefs = test::run_process({QUILLSTACK_CLI, "--data-dir", (dir / "data/Quillstack").string(), "prefs"}, {});
        std::smatch match;
        std::regex pattern(field + R"(\s*[=:]\s*(\S+))");
        return std::regex_search(prefs.out, match, pattern) ? std::string(match[1]) : prefs.out + prefs.err;
    }

    test::TempDir dir;
    std::unique_ptr<Process> process;
};

TEST(DesktopApp, TheTrayIconAppearsAndItsMenuPausesResumesAndQuits) {
    DesktopApp app;
    auto icon = app.tray_icon();
    ASSERT_TRUE(icon) << "no icon in the tray: " << app.process->err();
    EXPECT_EQ(app.visible_windows(), 1u) << "a login launch shows nothing but the icon";

    // Down twice: the first entry, then "Pause Recording".
    app.choose_from_menu(*icon, {"Down", "Down", "Return"});
    EXPECT_TRUE(wait_until([&] { return app.preference("recording_paused") == "true"; }))
        << app.preference("recording_paused");
    app.choose_from_menu(*icon, {"Down", "Down", "Return"});
    EXPECT_TRUE(wait_until([&] { return app.preference("recording_paused") == "false"; }));

    // Up from nothing selected wraps to the last entry, "Quit Quillstack".
    app.choose_from_menu(*icon, {"Up", "Return"});
    EXPECT_EQ(app.process->wait(10s), 0) << app.process->err();
}

TEST(DesktopApp, TheShortcutOpensTheHistory) {
    DesktopApp app;
    ASSERT_TRUE(app.tray_icon()) << app.process->err();
    EXPECT_FALSE(app.shows_quillstack_window());
    tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "shift+super+v"});
    EXPECT_TRUE(wait_until([&] { return app.shows_quillstack_window(); })) << app.process->err();
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0);
}

TEST(DesktopApp, AShortcutHeldByAnotherApplicationIsRetriedUntilItIsFree) {
    Process holder({QUILLSTACK_KEY_HOLDER}, {});
    ASSERT_TRUE(wait_until([&] { return holder.out().find("held") != std::string::npos; })) << holder.err();
    DesktopApp app;
    ASSERT_TRUE(app.tray_icon()) << app.process->err();
    tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "shift+super+v"});
    EXPECT_TRUE(wait_until([&] { return holder.out().find("pressed") != std::string::npos; }))
        << "the other application keeps the shortcut";
    EXPECT_FALSE(app.shows_quillstack_window());

    holder.signal(SIGTERM);
    holder.wait(5s);
    // The retry comes every 4 seconds; press until the shortcut reaches Quillstack.
    EXPECT_TRUE(wait_until(
        [&] {
            tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "shift+super+v"});
            return wait_until([&] { return app.shows_quillstack_window(); }, 500ms);
        },
        15s));
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0);
}

TEST(DesktopApp, ASecondLaunchReopensTheRunningOneAndEndsQuietly) {
    DesktopApp app;
    ASSERT_TRUE(app.tray_icon()) << app.process->err();
    auto second = test::run_process({QUILLSTACK_BIN}, app.env(), 10s);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_TRUE(wait_until([&] { return app.shows_quillstack_window(); }));
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0);
}

}  // namespace
}  // namespace quill
