// Auto-paste into a Wayland application under a headless sway: the paste goes into foot, a
// Wayland-native terminal, through the compositor's virtual keyboard, with the panel a Wayland
// window of its own (with-sway.sh) or an Xwayland one (with-sway.sh --xwayland); with Xwayland
// also into an X11 application, and into xterm through the primary selection and Shift+Insert.
#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/eventually.h"
#include "support/process.h"
#include "support/sway_tree.h"
#include "support/temp_dir.h"

namespace quill::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;
using Environment = std::map<std::string, std::optional<std::string>>;

constexpr const char* kCli = QUILLSTACK_CLI;
constexpr const char* kApp = QUILLSTACK_BIN;
constexpr const char* kPasteTarget = QUILLSTACK_PASTE_TARGET;
// The X11 class Qt gives the paste target's window.
constexpr const char* kTargetClass = "quillstack_test_paste_target";

bool has_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SwayPaste : public ::testing::Test {
protected:
    void SetUp() override {
        if (!has_env("WAYLAND_DISPLAY") || !has_env("SWAYSOCK"))
            GTEST_SKIP() << "needs a sway session (with-sway.sh)";
        x11_ = has_env("DISPLAY");
        // Keys go to the panel through the X server where it is an X11 window, else as a
        // Wayland client's virtual keyboard.
        for (const char* tool : {"wl-copy", "foot", "swaymsg", x11_ ? "xdotool" : "wtype"}) {
            auto found = find_program(tool);
            if (!found) GTEST_SKIP() << tool << " is not installed";
            tools_[tool] = *found;
        }
        fs::create_directories(dir_ / "home");
        env_ = {{"HOME", (dir_ / "home").string()},
                {"XDG_DATA_HOME", std::nullopt},
                {"XDG_CONFIG_HOME", std::nullopt},
                {"QT_QPA_PLATFORM", std::nullopt}};
        data_ = dir_ / "home/.local/share/Quillstack";
    }

    void TearDown() override {
        for (auto& process : processes_) process->signal(SIGTERM);
        if (app_) {
            app_->signal(SIGTERM);
            app_->wait(10s);
        }
    }

    Finished swaymsg(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), tools_["swaymsg"]);
        return run_process(std::move(arguments), {});
    }

    std::vector<json> windows() { return sway_windows(json::parse(swaymsg({"-t", "get_tree"}).out, nullptr, false)); }

    // The app_id (or X11 class) of the window sway has focused; "Quillstack" for one of ours.
    std::string focused() {
        for (const json& window : windows()) {
            if (!window.value("focused", false)) continue;
            if (app_ && window.value("pid", 0) == app_->pid()) return "Quillstack";
            if (window["app_id"].is_string()) return window["app_id"];
            if (window.contains("window_properties")) return window["window_properties"].value("class", "");
        }
        return {};
    }

    // A window of ours (the guide at the first start, then the panel) is on screen.
    bool panel_shown() {
        if (x11_)
            return !run_process({tools_["xdotool"], "search", "--onlyvisible", "--class", "^Quillstack$"}, {})
                        .out.empty();
        for (const json& window : windows())
            if (app_ && window.value("pid", 0) == app_->pid() && window.value("visible", false)) return true;
        return false;
    }

    std::string history_text() {
        auto ids = json::parse(run_process({kCli, "--data-dir", data_.string(), "list", "--json"}, {}).out, nullptr,
                               false);
        if (!ids.is_array() || ids.empty()) return {};
        auto text = json::parse(
            run_process({kCli, "--data-dir", data_.string(), "text", std::to_string(ids[0].get<std::int64_t>()),
                         "--json"},
                        {})
                .out,
            nullptr, false);
        return text.is_object() ? text.value("text", "") : std::string();
    }

    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), tools_["xdotool"]);
        run_process(std::move(arguments), {});
    }

    void type_and_return(const std::string& word) {
        if (x11_) {
            xdotool({"type", "--delay", "30", word});
            xdotool({"key", "Return"});
            return;
        }
        run_process({tools_["wtype"], "-d", "30", word}, {});
        run_process({tools_["wtype"], "-k", "Return"}, {});
    }

    // The window to paste into, in front once this returns.
    void open_target(std::vector<std::string> argv, const std::string& name, Environment env) {
        processes_.push_back(std::make_unique<Process>(std::move(argv), std::move(env)));
        ASSERT_TRUE(eventually([&] { return focused() == name; }, 20s))
            << "focused: " << focused() << "\n" << processes_.back()->err();
        target_ = name;
    }

    // Starts Quillstack, records two copies, and picks the one that `word` finds in the panel
    // opened over the target.
    void pick(const std::string& word, const std::string& name) {
        app_ = std::make_unique<Process>(std::vector<std::string>{kApp}, env_);
        // A first launch shows the guide: close it, and go back to the target.
        ASSERT_TRUE(eventually([&] { return panel_shown() || app_->wait(0ms); }, 20s)) << app_->err();
        ASSERT_FALSE(app_->wait(0ms)) << app_->err();
        // sway may list the window a moment after X11 shows it: ask again until it has gone.
        ASSERT_TRUE(eventually([&] {
            swaymsg({x11_ ? "[class=\"Quillstack\"] kill" : "[pid=" + std::to_string(app_->pid()) + "] kill"});
            return !panel_shown();
        }));
        ASSERT_NO_FATAL_FAILURE(refocus(name));
        // Two clips, the older one the one to find.
        for (const char* text : {"marigold-7341", "buttercup-2290"}) {
            processes_.push_back(std::make_unique<Process>(
                std::vector<std::string>{tools_["wl-copy"], "--foreground", text}, Environment{}));
            ASSERT_TRUE(eventually([&] { return history_text() == text; }, 15s))
                << "not recorded: " << text << "\n" << app_->err();
            processes_.back()->signal(SIGTERM);
            processes_.back()->wait(5s);
        }
        ASSERT_NO_FATAL_FAILURE(refocus(name));
        // A second launch opens the running one's panel, which has the keyboard.
        ASSERT_EQ(run_process({kApp}, env_).status, 0);
        ASSERT_TRUE(eventually([&] { return panel_shown(); }, 10s)) << app_->err();
        ASSERT_TRUE(eventually([&] { return focused() == "Quillstack"; }, 10s)) << "focused: " << focused();
        type_and_return(word);
    }

    void refocus(const std::string& name) {
        std::string criteria = name == "foot" ? "[app_id=\"foot\"]" : "[class=\"" + name + "\"]";
        swaymsg({criteria + " focus"});
        ASSERT_TRUE(eventually([&] { return focused() == name; })) << "focused: " << focused();
    }

    bool x11_ = false;
    TempDir dir_;
    fs::path data_;
    std::map<std::string, std::string> tools_;
    Environment env_;
    std::unique_ptr<Process> app_;
    std::vector<std::unique_ptr<Process>> processes_;
    std::string target_;
};

TEST_F(SwayPaste, AWordTypedInThePanelAndReturnPasteThatClipIntoFoot) {
    const fs::path typed = dir_ / "typed.txt";
    // foot's shell hands every byte to cat at once (no line editing), so the paste lands as it is.
    ASSERT_NO_FATAL_FAILURE(open_target({tools_["foot"], "--app-id=foot", "sh", "-c",
                                         "stty -icanon -echo; exec cat > '" + typed.string() + "'"},
                                        "foot", {}));
    ASSERT_NO_FATAL_FAILURE(pick("marigold", "foot"));
    std::string got;
    EXPECT_TRUE(eventually([&] { return (got = read_file(typed)) == "marigold-7341"; }, 10s))
        << "foot got: \"" << got << "\"\nfocused: " << focused() << "\napp: " << app_->err();
    EXPECT_EQ(focused(), "foot");
    EXPECT_FALSE(panel_shown());
}

// An X11 application through Xwayland takes the same keys: the virtual keyboard's keymap came
// once, at start, so the first key of the paste is not lost.
TEST_F(SwayPaste, AndIntoAnX11ApplicationThroughXwayland) {
    if (!x11_) GTEST_SKIP() << "needs Xwayland (with-sway.sh --xwayland)";
    const fs::path typed = dir_ / "field.txt";
    ASSERT_NO_FATAL_FAILURE(open_target({kPasteTarget, typed.string(), (dir_ / "drop.txt").string()},
                                        kTargetClass, {{"QT_QPA_PLATFORM", "xcb"}}));
    ASSERT_NO_FATAL_FAILURE(pick("marigold", kTargetClass));
    std::string got;
    EXPECT_TRUE(eventually([&] { return (got = read_file(typed)) == "marigold-7341"; }, 10s))
        << "the field got: \"" << got << "\"\nfocused: " << focused() << "\napp: " << app_->err();
    EXPECT_EQ(focused(), kTargetClass);
}

// xterm pastes PRIMARY with Shift+Insert: the clip goes on the primary selection too, through a
// data-control source of its own, which Xwayland hands on to X11's PRIMARY.
TEST_F(SwayPaste, AndIntoXtermThroughThePrimarySelection) {
    if (!x11_) GTEST_SKIP() << "needs Xwayland (with-sway.sh --xwayland)";
    auto xterm = find_program("xterm");
    if (!xterm) GTEST_SKIP() << "xterm is not installed";
    auto wl_paste = find_program("wl-paste");
    if (!wl_paste) GTEST_SKIP() << "wl-paste is not installed";
    const fs::path typed = dir_ / "xterm.txt";
    ASSERT_NO_FATAL_FAILURE(open_target(
        {*xterm, "-e", "sh", "-c", "stty -icanon -echo; exec cat > '" + typed.string() + "'"}, "XTerm", {}));
    ASSERT_NO_FATAL_FAILURE(pick("marigold", "XTerm"));
    std::string got;
    EXPECT_TRUE(eventually([&] { return (got = read_file(typed)) == "marigold-7341"; }, 10s))
        << "xterm got: \"" << got << "\"\nfocused: " << focused() << "\napp: " << app_->err();
    EXPECT_EQ(focused(), "XTerm");
    EXPECT_EQ(run_process({*wl_paste, "--primary", "--no-newline"}, {}).out, "marigold-7341");
    // The clipboard holds it as well, for a paste by hand elsewhere.
    EXPECT_EQ(run_process({*wl_paste, "--no-newline"}, {}).out, "marigold-7341");
    // PRIMARY is never recorded, and the pick is marked as our own: the two copies, nothing more.
    EXPECT_EQ(history_text(), "buttercup-2290");
    EXPECT_EQ(json::parse(run_process({kCli, "--data-dir", data_.string(), "list", "--json"}, {}).out, nullptr, false)
                  .size(),
              2u);
}

}  // namespace
}  // namespace quill::test
