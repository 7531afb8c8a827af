// Quillstack on a Wayland compositor of its own: a headless sway (tests/support/with-sway.sh),
// Xwayland off unless the test is run with it. The recorder reads the clipboard through data
// control and names the source from the compositor's toplevels; foot windows, wl-copy and a
// hostile client of ours are the applications.
#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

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
constexpr const char* kHostileSource = QUILLSTACK_HOSTILE_SOURCE;

// A 1×1 PNG.
const std::string kPng = std::string(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\xda"
    "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae\x42\x60\x82",
    67);

bool has_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

class SwaySession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!has_env("WAYLAND_DISPLAY") || !has_env("SWAYSOCK"))
            GTEST_SKIP() << "needs a sway session (run through with-sway.sh)";
        for (auto [tool, package] : {std::pair{"wl-copy", "wl-clipboard"},
                                     {"wl-paste", "wl-clipboard"},
                                     {"foot", "foot"},
                                     {"swaymsg", "sway"},
                                     {"wtype", "wtype"}}) {
            auto found = find_program(tool);
            if (!found) GTEST_SKIP() << tool << " is not installed (Debian package " << package << ")";
            tools_[tool] = *found;
        }
        data_ = dir_ / "data";
    }

    void TearDown() override {
        for (auto& copier : copiers_) copier->signal(SIGTERM);
        for (auto* process : {watch_.get(), app_.get()})
            if (process != nullptr) {
                process->signal(SIGTERM);
                process->wait(10s);
            }
        for (auto& window : windows_) window->signal(SIGTERM);
    }

    Finished cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {kCli, "--data-dir", data_.string()});
        return run_process(std::move(arguments), {});
    }

    Finished swaymsg(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), tools_["swaymsg"]);
        return run_process(std::move(arguments), {});
    }

    // Every window in sway's tree.
    std::vector<json> windows() { return sway_windows(json::parse(swaymsg({"-t", "get_tree"}).out, nullptr, false)); }

    static std::string name_of(const json& window) {
        if (window["app_id"].is_string()) return window["app_id"];
        if (window.contains("window_properties") && window["window_properties"].contains("class"))
            return window["window_properties"]["class"];
        return {};
    }

    std::string focused() {
        for (const json& window : windows())
            if (window["focused"] == true) return name_of(window);
        return {};
    }

    // A foot window with this app_id, in front once this returns.
    void open_foot(const std::string& app_id) {
        windows_.push_back(std::make_unique<Process>(
            std::vector<std::string>{tools_["foot"], "--app-id=" + app_id, "sleep", "600"}, Environment{}));
        ASSERT_TRUE(eventually([&] { return focused() == app_id; }, 20s))
            << "foot never came to the front as " << app_id << "\n" << windows_.back()->err();
    }

    void focus(const std::string& criteria, const std::string& expected) {
        swaymsg({criteria + " focus"});
        ASSERT_TRUE(eventually([&] { return focused() == expected; })) << "focused: " << focused();
    }

    void start_watch() {
        watch_ = std::make_unique<Process>(std::vector<std::string>{kCli, "--data-dir", data_.string(), "watch"},
                                           Environment{});
        bool recording = eventually([&] {
            return watch_->err().find("Recording the clipboard") != std::string::npos || watch_->wait(0ms).has_value();
        });
        ASSERT_TRUE(recording && !watch_->wait(0ms)) << watch_->err();
    }

    // wl-copy owns the clipboard in the foreground; the one before it is ended first.
    void wl_copy(const std::string& data, const std::string& type = {}, std::vector<std::string> options = {}) {
        if (!copiers_.empty()) {
            copiers_.back()->signal(SIGTERM);
            copiers_.back()->wait(5s);
        }
        std::vector<std::string> argv = {tools_["wl-copy"], "--foreground"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!type.empty()) argv.insert(argv.end(), {"--type", type});
        copiers_.push_back(std::make_unique<Process>(argv, Environment{}, data));
    }

    std::string wl_paste() {
        auto pasted = run_process({tools_["wl-paste"], "--no-newline"}, {}, 5s);
        return pasted.status == 0 ? pasted.out : std::string();
    }

    std::vector<std::int64_t> clip_ids() {
        auto ids = json::parse(cli({"list", "--json"}).out, nullptr, false);
        if (!ids.is_array()) return {};
        return ids.get<std::vector<std::int64_t>>();
    }

    // A clip as `quillstack-cli show` has it, with its text.
    json clip(std::int64_t id) {
        auto shown = json::parse(cli({"show", std::to_string(id), "--json"}).out, nullptr, false);
        auto text = json::parse(cli({"text", std::to_string(id), "--json"}).out, nullptr, false);
        if (shown.is_object() && text.is_object()) shown["text"] = text["text"];
        return shown;
    }

    json newest_clip() {
        auto ids = clip_ids();
        return ids.empty() ? json() : clip(ids.front());
    }

    // The newest clip once it has this text; null when none came.
    json recorded(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        json found;
        bool came = eventually(
            [&] {
                found = newest_clip();
                return found.is_object() && found["text"] == text;
            },
            timeout);
        return came ? found : json();
    }

    std::string diagnostics() {
        return "\nwatch: " + (watch_ ? watch_->err() : std::string()) + "\napp: " + (app_ ? app_->err() : std::string()) +
               "\nnewest: " + newest_clip().dump() + "\nfocused: " + focused();
    }

    // The application itself, as a user starts it: its own Qt platform choice, a home of its own.
    void start_app() {
        fs::create_directories(dir_ / "home");
        app_env_ = {{"HOME", (dir_ / "home").string()},
                    {"XDG_DATA_HOME", std::nullopt},
                    {"XDG_CONFIG_HOME", std::nullopt},
                    {"QT_QPA_PLATFORM", std::nullopt}};
        data_ = dir_ / "home/.local/share/Quillstack";
        app_ = std::make_unique<Process>(std::vector<std::string>{kApp}, app_env_);
        // A first launch shows the guide, once the recorder runs; the user then goes back to foot.
        auto ours = [&] {
            for (const json& window : windows())
                if (name_of(window).find("uillstack") != std::string::npos) return true;
            return false;
        };
        ASSERT_TRUE(eventually([&] { return ours() || app_->wait(0ms); }, 20s)) << app_->err();
        ASSERT_FALSE(app_->wait(0ms)) << app_->err();
        ASSERT_NO_FATAL_FAILURE(focus("[app_id=\"foot\"]", "foot"));
    }

    // Binds Shift+Super+V in sway to `quillstack` with the application's environment, as the
    // General tab says, and presses it through a virtual keyboard.
    void bind_compositor_key() {
        // env's -u options come before its assignments.
        std::string unset, assign;
        for (const auto& [name, value] : app_env_) {
            if (value)
                assign += name + "=" + *value + " ";
            else
                unset += "-u " + name + " ";
        }
        ASSERT_EQ(swaymsg({"bindsym", "Mod4+Shift+v", "exec", "env " + unset + assign + kApp}).status, 0);
    }
    void press_compositor_key() {
        run_process({tools_["wtype"], "-M", "logo", "-M", "shift", "v", "-m", "shift", "-m", "logo"}, {});
    }

    // The panel as a Wayland window, once it has the keyboard.
    bool wayland_panel_focused() {
        return eventually([&] {
            for (const json& window : windows())
                if (window["focused"] == true && window["app_id"] == "app.quillstack.Quillstack" &&
                    window["name"] == "Quillstack")
                    return true;
            return false;
        });
    }

    TempDir dir_;
    fs::path data_;
    std::map<std::string, std::string> tools_;
    Environment app_env_;
    std::unique_ptr<Process> watch_;
    std::unique_ptr<Process> app_;
    std::vector<std::unique_ptr<Process>> copiers_;
    std::vector<std::unique_ptr<Process>> windows_;
};

bool xwayland() { return has_env("DISPLAY"); }

struct WaylandCopy {
    const char* what;
    std::string data;
    std::string type;  // wl-copy's --type; empty lets it choose the text types
    std::string kind;
};

TEST_F(SwaySession, CopiesAreRecordedWithTheFocusedWindowAsTheirSource) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_watch());
    const WaylandCopy copies[] = {
        {"Ukrainian text over two lines", "Скопійовано у Wayland:\n«лапки», апостроф’ і ґ", "", "text"},
        {"a picture", kPng, "image/png", "image"},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.what);
        std::size_t before = clip_ids().size();
        wl_copy(copy.data, copy.type);
        ASSERT_TRUE(eventually([&] { return clip_ids().size() == before + 1; })) << diagnostics();
        json newest = newest_clip();
        EXPECT_EQ(newest["kind"], copy.kind);
        if (copy.kind == "text") {
            EXPECT_EQ(newest["text"], copy.data);
        }
        // foot's app_id is its desktop entry's id; the name is the entry's.
        EXPECT_EQ(newest["bundle"], "foot");
        EXPECT_EQ(newest["source"], "Foot");
    }
}

TEST_F(SwaySession, CopyWhileAnIgnoredApplicationIsInFrontIsNotRecorded) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    ASSERT_EQ(cli({"prefs", "set", "ignored_apps=org.example.Vault"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(open_foot("org.example.Vault"));
    ASSERT_NO_FATAL_FAILURE(start_watch());
    wl_copy("secret from the vault");
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    wl_copy("after the vault");
    json after = recorded("after the vault");
    ASSERT_TRUE(after.is_object()) << diagnostics();
    EXPECT_EQ(after["bundle"], "foot");
    for (std::int64_t id : clip_ids()) EXPECT_NE(clip(id)["text"], "secret from the vault");
}

// wl-copy --paste-once leaves after the first paste (the recorder's own read), and the clipboard
// with it: the application puts the copy back.
TEST_F(SwaySession, CopyWhoseOwnerLeavesIsPutBack) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    wl_copy("outlives its owner", "", {"--paste-once"});
    ASSERT_TRUE(recorded("outlives its owner").is_object()) << diagnostics();
    ASSERT_TRUE(eventually([&] { return copiers_.back()->wait(0ms).has_value(); })) << "wl-copy did not leave";
    std::string pasted;
    EXPECT_TRUE(eventually([&] { return (pasted = wl_paste()) == "outlives its owner"; }))
        << "pasted: " << pasted << diagnostics();
}

// Without an X server the windows are Wayland windows: a second launch opens the panel as a
// toplevel that has the keyboard, and the start says nothing about Qt's platform.
TEST_F(SwaySession, WithoutAnXServerThePanelIsAWaylandWindowWithTheKeyboard) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    // A second launch while the first launch's guide is open shows the guide again: close it.
    swaymsg({"[app_id=\"app.quillstack.Quillstack\"] kill"});
    ASSERT_NO_FATAL_FAILURE(focus("[app_id=\"foot\"]", "foot"));
    auto second = run_process({kApp}, app_env_);
    EXPECT_EQ(second.status, 0) << second.err;
    json panel;
    bool shown = eventually([&] {
        for (const json& window : windows())
            if (window["focused"] == true && window["app_id"] == "app.quillstack.Quillstack" &&
                window["name"] == "Quillstack") {
                panel = window;
                return true;
            }
        return false;
    });
    ASSERT_TRUE(shown) << swaymsg({"-t", "get_tree"}).out << diagnostics();
    // Floating at the width it was laid out for (the output is 1280 wide), not tiled beside foot.
    EXPECT_EQ(panel["type"], "floating_con") << panel.dump();
    EXPECT_GT(panel["rect"]["width"].get<int>(), 1280 / 2) << panel.dump();
    EXPECT_EQ(app_->err().find("qt."), std::string::npos) << app_->err();
}

// A copy over the default 8 MiB per-clip limit from a source that serves it all: refused, the
// recorder not held up, and the next copy recorded.
TEST_F(SwaySession, CopyOverThePerClipLimitIsNotRecordedAndTheNextIs) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_watch());
    wl_copy("before the large copy");
    ASSERT_TRUE(recorded("before the large copy").is_object()) << diagnostics();
    std::string large;
    large.reserve(30u << 20);
    for (std::size_t line = 0; large.size() < (30u << 20); ++line)
        large += "line " + std::to_string(line) + " of a copy far over the limit\n";
    wl_copy(large);
    wl_copy("after the large copy");
    ASSERT_TRUE(recorded("after the large copy", 30s).is_object()) << diagnostics();
    EXPECT_FALSE(watch_->wait(0ms)) << watch_->err();
    EXPECT_EQ(clip_ids().size(), 2u) << diagnostics();
}

// Without an X server, end to end as a user has it: the key bound in sway opens the panel, a
// Wayland window with the keyboard; a word typed there and Return paste the clip it finds into
// foot through the virtual keyboard, and foot is in front again.
TEST_F(SwaySession, WithoutAnXServerTheCompositorKeyAndReturnPasteIntoFoot) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    const fs::path typed = dir_ / "typed.txt";
    // The shell hands every byte to cat at once (no line editing), so the paste lands as it is.
    windows_.push_back(
        std::make_unique<Process>(std::vector<std::string>{tools_["foot"], "--app-id=foot", "sh", "-c",
                                                           "stty -icanon -echo; exec cat > '" + typed.string() + "'"},
                                  Environment{}));
    ASSERT_TRUE(eventually([&] { return focused() == "foot"; }, 20s)) << windows_.back()->err();
    ASSERT_NO_FATAL_FAILURE(start_app());
    swaymsg({"[app_id=\"app.quillstack.Quillstack\"] kill"});
    ASSERT_NO_FATAL_FAILURE(focus("[app_id=\"foot\"]", "foot"));
    for (const char* text : {"marigold-7341", "buttercup-2290"}) {
        wl_copy(text);
        ASSERT_TRUE(recorded(text).is_object()) << diagnostics();
    }
    ASSERT_NO_FATAL_FAILURE(bind_compositor_key());
    press_compositor_key();
    ASSERT_TRUE(wayland_panel_focused()) << swaymsg({"-t", "get_tree"}).out << diagnostics();
    run_process({tools_["wtype"], "marigold"}, {});
    run_process({tools_["wtype"], "-k", "Return"}, {});
    std::string got;
    EXPECT_TRUE(eventually([&] {
        std::ifstream in(typed, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), {});
        return got == "marigold-7341";
    })) << "foot got: \""
        << got << "\"" << diagnostics();
    EXPECT_EQ(focused(), "foot");
}

struct Hostile {
    const char* mode;
    std::optional<std::string> kept;  // the text stored from it, if any
};

// Each misbehaving source is bounded (time-outs, the per-clip limit, a cap on offered types);
// the recorder goes on, and the next copy is recorded.
TEST_F(SwaySession, HostileSourcesAreBoundedAndTheNextCopyIsRecorded) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_watch());
    const Hostile cases[] = {
        {"many", "served among thousands of types"},
        {"silent", std::nullopt},
        {"endless", std::nullopt},
        {"closes", std::nullopt},
    };
    for (const auto& hostile : cases) {
        SCOPED_TRACE(hostile.mode);
        std::size_t before = clip_ids().size();
        Process source({kHostileSource, hostile.mode}, {});
        ASSERT_TRUE(eventually([&] { return source.out() == "offered\n" || source.wait(0ms); })) << source.err();
        if (hostile.kept) {
            ASSERT_TRUE(recorded(*hostile.kept).is_object()) << diagnostics();
            ++before;
        }
        std::string next = std::string("after the ") + hostile.mode + " source";
        wl_copy(next);
        ASSERT_TRUE(recorded(next, 30s).is_object()) << diagnostics();
        EXPECT_FALSE(watch_->wait(0ms)) << watch_->err();
        auto ids = clip_ids();
        // Bounded means nothing of an endless or silent source, and at most the start of a closed one.
        EXPECT_LE(ids.size(), before + 2);
        for (std::int64_t id : ids) {
            json stored = clip(id);
            EXPECT_LE(stored["bytes"].get<std::int64_t>(), 1 << 20) << stored.dump();
        }
        source.signal(SIGTERM);
        source.wait(5s);
    }
}

// An owner whose file list comes empty at first (not ready yet) is asked again while it holds
// the clipboard, and its copy is recorded.
TEST_F(SwaySession, ACopyWhoseOwnerAnswersOnlyWhenAskedAgainIsRecorded) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_watch());
    Process source({kHostileSource, "late"}, {});
    ASSERT_TRUE(eventually([&] { return source.out() == "offered\n" || source.wait(0ms); })) << source.err();
    json late = recorded("https://example.org/late");
    EXPECT_TRUE(late.is_object()) << diagnostics();
    EXPECT_EQ(clip_ids().size(), 1u) << diagnostics();
    source.signal(SIGTERM);
    source.wait(5s);
}

// Run alone, last: the compositor goes away under the recorder.
TEST_F(SwaySession, LosingTheCompositorEndsWatch) {
    ASSERT_NO_FATAL_FAILURE(start_watch());
    swaymsg({"exit"});
    EXPECT_EQ(watch_->wait(20s), 1) << watch_->err();
    EXPECT_TRUE(watch_->err().ends_with("Error: Lost the connection to the Wayland display.\n")) << watch_->err();
    watch_.reset();
}

// Run alone, in a session of its own, with Xwayland and without: the windows' connection (to the
// compositor, or to Xwayland, which ends with it) goes, and the application ends with status 1 and
// says why, instead of idling with the lock held.
TEST_F(SwaySession, LosingTheCompositorEndsTheApplication) {
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    swaymsg({"exit"});
    EXPECT_EQ(app_->wait(20s), 1) << app_->err();
    std::string said = xwayland() ? "The X11 connection broke" : "The Wayland connection broke";
    EXPECT_NE(app_->err().find(said), std::string::npos) << app_->err();
    app_.reset();
    windows_.clear();
}

// With Xwayland: an X11 window had the focus first; copies made in a Wayland window then are
// recorded at once and belong to that Wayland window.
TEST_F(SwaySession, WithXwaylandCopiesBelongToTheWaylandWindowInFront) {
    if (!xwayland()) GTEST_SKIP() << "needs Xwayland (with-sway.sh --xwayland)";
    auto xmessage = find_program("xmessage");
    if (!xmessage) GTEST_SKIP() << "xmessage is not installed (Debian package x11-utils)";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    windows_.push_back(std::make_unique<Process>(
        std::vector<std::string>{*xmessage, "-name", "xmessage", "an X11 window"}, Environment{}));
    ASSERT_TRUE(eventually([&] { return focused() == "Xmessage"; }, 20s)) << "focused: " << focused();
    ASSERT_NO_FATAL_FAILURE(focus("[app_id=\"foot\"]", "foot"));
    for (const std::string text : {"first Wayland copy after X11", "second Wayland copy"}) {
        wl_copy(text);
        json clip = recorded(text);
        ASSERT_TRUE(clip.is_object()) << diagnostics();
        EXPECT_EQ(clip["bundle"], "foot");
    }
}

// With Xwayland: a copy made in an X11 window belongs to it while it is in front; the next copy,
// made in a Wayland window, belongs to that one, not to the X11 window in front before.
TEST_F(SwaySession, WithXwaylandAnX11CopyBelongsToTheX11WindowAndTheNextToFoot) {
    if (!xwayland()) GTEST_SKIP() << "needs Xwayland (with-sway.sh --xwayland)";
    auto xterm = find_program("xterm");
    auto xclip = find_program("xclip");
    if (!xterm || !xclip) GTEST_SKIP() << "xterm and xclip are needed (Debian packages xterm, xclip)";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_watch());
    windows_.push_back(
        std::make_unique<Process>(std::vector<std::string>{*xterm, "-e", "sleep", "600"}, Environment{}));
    ASSERT_TRUE(eventually([&] { return focused() == "XTerm"; }, 20s)) << "focused: " << focused();
    // sway bridges an X11 copy to the Wayland side only while an X11 window has the focus.
    copiers_.push_back(std::make_unique<Process>(
        std::vector<std::string>{*xclip, "-quiet", "-selection", "clipboard", "-i"}, Environment{}, "copied in xterm"));
    json x11 = recorded("copied in xterm");
    ASSERT_TRUE(x11.is_object()) << diagnostics();
    EXPECT_EQ(x11["source"], "XTerm") << x11.dump();
    ASSERT_NO_FATAL_FAILURE(focus("[app_id=\"foot\"]", "foot"));
    wl_copy("copied in foot after xterm");
    json wayland = recorded("copied in foot after xterm");
    ASSERT_TRUE(wayland.is_object()) << diagnostics();
    EXPECT_EQ(wayland["bundle"], "foot") << wayland.dump();
}

// The key bound in the compositor to `quillstack` opens the running instance's panel, an X11
// window through Xwayland (unmanaged, so it is looked for on the X side).
TEST_F(SwaySession, WithXwaylandTheCompositorKeyOpensThePanel) {
    if (!xwayland()) GTEST_SKIP() << "needs Xwayland (with-sway.sh --xwayland)";
    auto xdotool = find_program("xdotool");
    if (!xdotool) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    auto shown = [&] {
        return run_process({*xdotool, "search", "--onlyvisible", "--class", "Quillstack", "getwindowname", "%@"}, {})
            .out;
    };
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    // A second launch while the first launch's guide is open shows the guide again: close it.
    swaymsg({"[class=\"Quillstack\"] kill"});
    ASSERT_TRUE(eventually([&] { return shown().empty(); })) << shown();
    ASSERT_NO_FATAL_FAILURE(bind_compositor_key());
    ASSERT_NO_FATAL_FAILURE(focus("[app_id=\"foot\"]", "foot"));
    press_compositor_key();
    std::string names;
    EXPECT_TRUE(eventually([&] { return !(names = shown()).empty(); })) << "no Quillstack window came up" << diagnostics();
}

// The panel where it opens on X11: across the top of the output (or the bottom, by the
// setting), in sway's own coordinates, as a Wayland window or an Xwayland one.
class SwayPanelPlace : public SwaySession {
protected:
    // Starts the application with the panel at the bottom or not; the guide is closed again.
    void start_app_at(bool bottom) {
        data_ = dir_ / "home/.local/share/Quillstack";
        fs::create_directories(data_);
        ASSERT_EQ(cli({"prefs", "set", std::string("panel_at_bottom=") + (bottom ? "true" : "false")}).status, 0);
        ASSERT_NO_FATAL_FAILURE(start_app());
        // A second launch while the first launch's guide is open shows the guide again.
        swaymsg({xwayland() ? "[class=\"Quillstack\"] kill" : "[app_id=\"app.quillstack.Quillstack\"] kill"});
        ASSERT_TRUE(eventually([&] { return ours().empty(); })) << swaymsg({"-t", "get_tree"}).out;
    }

    // Our windows in sway's tree.
    std::vector<json> ours() {
        std::vector<json> out;
        for (const json& window : windows())
            if (window["pid"] == app_->pid()) out.push_back(window);
        return out;
    }

    // A second launch opens the panel; its container once sway has it where `expected` says.
    json open_panel(const std::function<bool(const json& rect)>& expected) {
        auto second = run_process({kApp}, app_env_);
        EXPECT_EQ(second.status, 0) << second.err;
        json panel;
        eventually([&] {
            for (const json& window : ours())
                if (window["name"] == "Quillstack" && window["type"] == "floating_con") {
                    panel = window;
                    if (expected(window["rect"])) return true;
                }
            return false;
        });
        return panel;
    }

    json focused_workspace() {
        auto workspaces = json::parse(swaymsg({"-t", "get_workspaces"}).out, nullptr, false);
        if (workspaces.is_array())
            for (const json& workspace : workspaces)
                if (workspace["focused"] == true) return workspace;
        return {};
    }
};

class SwayPanelEdge : public SwayPanelPlace, public ::testing::WithParamInterface<bool> {
protected:
    void check_edge() {
        ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
        ASSERT_NO_FATAL_FAILURE(start_app_at(GetParam()));
        ASSERT_NO_FATAL_FAILURE(focus("[app_id=\"foot\"]", "foot"));
        // The output is 1280×800; the panel keeps 8 from its sides and 6 from its edge.
        json want = {{"x", 8}, {"y", GetParam() ? 800 - 326 - 6 : 6}, {"width", 1280 - 16}, {"height", 326}};
        json panel = open_panel([&](const json& rect) { return rect == want; });
        ASSERT_TRUE(panel.is_object()) << "no panel: " << swaymsg({"-t", "get_tree"}).out << diagnostics();
        EXPECT_EQ(panel["rect"], want) << panel.dump();
        EXPECT_EQ(panel["shell"], xwayland() ? "xwayland" : "xdg_shell") << panel.dump();
        EXPECT_EQ(panel["focused"], true) << panel.dump();
    }
};

TEST_P(SwayPanelEdge, WithoutAnXServerThePanelOpensAtItsEdgeOfTheOutput) {
    if (xwayland()) GTEST_SKIP() << "runs without an X server";
    check_edge();
}

TEST_P(SwayPanelEdge, WithXwaylandThePanelOpensAtItsEdgeOfTheOutput) {
    if (!xwayland()) GTEST_SKIP() << "needs Xwayland (with-sway.sh --xwayland)";
    check_edge();
}

INSTANTIATE_TEST_SUITE_P(Edges, SwayPanelEdge, ::testing::Bool(),
                         [](const auto& edge) { return edge.param ? "Bottom" : "Top"; });

// With a second output beside the first, scaled, and a bar across the top of each: the panel
// opens on the focused output (Qt does not see the pointer over other windows), under its bar.
TEST_F(SwayPanelPlace, ThePanelOpensOnTheFocusedOutputUnderTheBar) {
    auto bars = json::parse(swaymsg({"-t", "get_bar_config"}).out, nullptr, false);
    if (!bars.is_array() || bars.empty()) GTEST_SKIP() << "needs a bar (with-sway.sh --bar)";
    ASSERT_NO_FATAL_FAILURE(open_foot("foot"));
    ASSERT_NO_FATAL_FAILURE(start_app_at(false));
    ASSERT_EQ(swaymsg({"create_output"}).status, 0);
    ASSERT_EQ(swaymsg({"output HEADLESS-1 position 0 0"}).status, 0);
    ASSERT_EQ(swaymsg({"output HEADLESS-2 resolution 1600x1200 position 1280 0 scale 1.5"}).status, 0);
    ASSERT_EQ(swaymsg({"focus output HEADLESS-2"}).status, 0);
    // The second output is 1600 / 1.5 wide in sway's coordinates; its bar takes the top.
    json area;
    ASSERT_TRUE(eventually([&] {
        area = focused_workspace();
        return area.is_object() && area["output"] == "HEADLESS-2" && area["rect"]["y"].get<int>() > 0;
    })) << swaymsg({"-t", "get_workspaces"}).out;
    const json& usable = area["rect"];
    EXPECT_EQ(usable["x"], 1280);
    EXPECT_EQ(usable["width"], 1066);
    json want = {{"x", 1280 + 8},
                 {"y", usable["y"].get<int>() + 6},
                 {"width", 1066 - 16},
                 {"height", 326}};
    json panel = open_panel([&](const json& rect) { return rect == want; });
    ASSERT_TRUE(panel.is_object()) << "no panel: " << swaymsg({"-t", "get_tree"}).out << diagnostics();
    EXPECT_EQ(panel["rect"], want) << panel.dump() << "\nworkspace: " << area.dump();
}

}  // namespace
}  // namespace quill::test
