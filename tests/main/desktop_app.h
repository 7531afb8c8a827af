#pragma once

// A running Quillstack on a desktop with a tray, and the X tools that drive it as a user does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quill::test {

using namespace std::chrono_literals;

inline std::string tool(std::vector<std::string> argv) { return run_process(std::move(argv), {}, 10s).out; }

template <class Predicate>
bool wait_until(Predicate predicate, std::chrono::milliseconds timeout = 15s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return predicate();
}

inline std::vector<std::string> windows_of(int pid, const std::vector<std::string>& extra = {}) {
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

inline Geometry geometry(const std::string& window) {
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

inline std::string root_window() {
    std::smatch match;
    std::string info = tool({"/usr/bin/xwininfo", "-root"});
    return std::regex_search(info, match, std::regex(R"(Window id: (0x[0-9a-f]+))")) ? std::string(match[1]) : "";
}

// A running Quillstack with a history, defaults and runtime folder of its own.
class DesktopApp {
public:
    // `wrapper`: a program that runs Quillstack (prlimit, say), with its own arguments.
    explicit DesktopApp(std::vector<std::string> arguments = {"--login-item"}, std::vector<std::string> wrapper = {}) {
        std::filesystem::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        std::vector<std::string> argv = std::move(wrapper);
        argv.push_back(QUILLSTACK_BIN);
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

    // Right-clicks the tray icon and picks a menu entry with the keyboard. An entry that opens a
    // window leaves one more window on the screen, so the menu's closing is not looked for then.
    void choose_from_menu(const std::string& icon, const std::vector<std::string>& keys, bool opens_window = false) {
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
        if (opens_window) return;
        ASSERT_TRUE(wait_until([&] { return !menu_open(); })) << "the tray menu did not close";
    }

    std::size_t visible_windows() { return windows_of(process->pid(), {"--onlyvisible"}).size(); }
    // The history panel: a utility window titled Quillstack (its alerts carry the same title).
    bool shows_panel() {
        for (const auto& window : windows_of(process->pid(), {"--onlyvisible", "--name", "^Quillstack$"}))
            if (tool({"/usr/bin/xprop", "-id", window, "_NET_WM_WINDOW_TYPE"}).find("_NET_WM_WINDOW_TYPE_UTILITY") !=
                std::string::npos)
                return true;
        return false;
    }

    std::string preference(const std::string& field) {
        auto prefs = run_process({QUILLSTACK_CLI, "--data-dir", (dir / "data/Quillstack").string(), "prefs"}, {});
        std::smatch match;
        std::regex pattern(field + R"(\s*[=:]\s*(\S+))");
        return std::regex_search(prefs.out, match, pattern) ? std::string(match[1]) : prefs.out + prefs.err;
    }

    TempDir dir;
    std::unique_ptr<Process> process;
};

}  // namespace quill::test
