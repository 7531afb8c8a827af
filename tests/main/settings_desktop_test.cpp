// The settings window of a running Quillstack, opened from its tray menu and driven with the
// mouse and keyboard.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop_app.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::DesktopApp;
using test::Geometry;
using test::Process;
using test::tool;
using test::wait_until;

// Points inside the window of 496 × 366, from its top-left corner: its layout is fixed.
struct Point {
    int x;
    int y;
};
// Offsets from the window's corner, not screen positions: click() adds the window's absolute
// origin. With the window at (100, 80), kGeneralTab is pressed at (150, 107).
constexpr Point kGeneralTab{50, 27};
constexpr Point kHistoryTab{120, 27};
constexpr Point kAppearanceTab{375, 27};
constexpr Point kRecorder{353, 166};
constexpr Point kClipLimitField{417, 108};
constexpr Point kThemePopup{290, 157};
constexpr Point kImportMenu{367, 283};
constexpr Point kLanguagePopup{290, 111};

// Each test gets a fixture of its own, so it starts with a freshly launched application and empty
// folders. A test calls open_settings() first, since click() needs the geometry it returns.
class SettingsOnTheDesktop : public ::testing::Test {
protected:
    // The title becomes an anchored pattern, so "Quillstack" does not match "Quillstack Settings".
    // Alerts and the history panel share that short title, so the caller has to know which of them
    // can be open. Of several matches the first is returned.
    std::optional<std::string> visible(const std::string& title) {
        auto found = test::windows_of(app.process->pid(), {"--onlyvisible", "--name", "^" + title + "$"});
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    // "Settings…" is the third entry of the tray menu.
    Geometry open_settings() {
        auto icon = app.tray_icon();
        EXPECT_TRUE(icon) << "no icon in the tray: " << app.process->err();
        // ASSERT macros cannot be used in a function that returns a value. A failure gives an
        // empty Geometry instead, and the callers stop on its zero width.
        if (!icon) return {};
        app.choose_from_menu(*icon, {"Down", "Down", "Down", "Return"}, true);
        std::optional<std::string> window;
        // The predicate also stores the id it found, so the window measured below is the one that
        // ended the wait.
        EXPECT_TRUE(wait_until([&] { return (window = visible("Quillstack Settings")).has_value(); }))
            << app.process->err();
        if (!window) return {};
        Geometry at = test::geometry(*window);
        // The click points hold only for this size; at another one the clicks would land beside
        // their controls.
        EXPECT_EQ(at.width, 496);
        EXPECT_EQ(at.height, 366);
        return at;
    }

    // `count` is text because it goes straight to xdotool: "2" makes a double click, 80 ms apart.
    // The last argument, "1", is the left button.
    void click(const Geometry& window, Point point, const char* count = "1") {
        tool({"/usr/bin/xdotool", "mousemove", std::to_string(window.x + point.x), std::to_string(window.y + point.y),
              "click", "--repeat", count, "--delay", "80", "1"});
        // xdotool returns once the click is sent, not once the window has handled it.
        std::this_thread::sleep_for(150ms);
    }
    // No window is named, so the keys go to whichever has the focus: the right window must be in
    // front before the call.
    void keys(std::vector<std::string> names) {
        std::vector<std::string> argv{"/usr/bin/xdotool", "key", "--delay", "80"};
        argv.insert(argv.end(), names.begin(), names.end());
        tool(argv);
    }

    // Reads the data folder of the running application from a separate process, so it shows what
    // was saved and not what the window displays.
    std::string cli(std::vector<std::string> arguments) {
        std::vector<std::string> argv{QUILLSTACK_CLI, "--data-dir", (app.dir / "data/Quillstack").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::run_process(argv, {}).out;
    }
    // A missing file gives an empty string, and a search in it then fails the test.
    std::string defaults_file() {
        std::ifstream in(app.dir / "config" / "Quillstack" / "defaults.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    DesktopApp app;
};

TEST_F(SettingsOnTheDesktop, ANewClipLimitAndTheDarkThemeAreSaved) {
    Geometry window = open_settings();
    ASSERT_GT(window.width, 0);
    click(window, kHistoryTab);
    // The double click selects the number already there, so the typed 250 replaces it.
    click(window, kClipLimitField, "2");
    tool({"/usr/bin/xdotool", "type", "--delay", "60", "250"});
    click(window, kAppearanceTab);
    click(window, kThemePopup);
    keys({"Down", "Down", "Return"});
    // The first Return only picks the theme in the popup. The popup needs time to close, or the
    // next Return would not reach the window and save.
    std::this_thread::sleep_for(200ms);
    keys({"Return"});
    EXPECT_TRUE(wait_until([&] { return !visible("Quillstack Settings"); })) << "Return saves and closes";
    EXPECT_TRUE(wait_until([&] { return app.preference("clip_limit") == "250"; })) << app.preference("clip_limit");
    EXPECT_NE(defaults_file().find("dark"), std::string::npos) << defaults_file();
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0) << app.process->err();
}

TEST_F(SettingsOnTheDesktop, ACombinationHeldByAnotherApplicationIsRefused) {
    Geometry window = open_settings();
    ASSERT_GT(window.width, 0);
    click(window, kGeneralTab);
    click(window, kRecorder);
    keys({"ctrl+alt+k"});
    // Taken by another client after it was recorded, before it is saved.
    Process holder({QUILLSTACK_KEY_HOLDER, "control+alt+KeyK"}, {});
    // The other client must own the combination before Return saves, or there would be nothing to
    // refuse.
    ASSERT_TRUE(wait_until([&] { return holder.out().find("held") != std::string::npos; })) << holder.err();
    keys({"Return"});
    EXPECT_TRUE(wait_until([&] { return visible("Quillstack").has_value(); })) << "the alert saying why";
    keys({"Return"});
    EXPECT_TRUE(wait_until([&] { return !visible("Quillstack"); }));
    EXPECT_TRUE(visible("Quillstack Settings")) << "the window stays open";
    // The refused combination must not have been stored.
    EXPECT_NE(cli({"shortcut", "--json"}).find("\"stored\":null"), std::string::npos) << cli({"shortcut", "--json"});
    keys({"Escape"});
    EXPECT_TRUE(wait_until([&] { return !visible("Quillstack Settings"); }));

    // The binding in force still opens the history.
    tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "shift+super+v"});
    EXPECT_TRUE(wait_until([&] { return app.shows_panel(); }));
    holder.signal(SIGTERM);
    holder.wait(5s);
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0) << app.process->err();
}

// The import menu's CopyQ entry, with the real folder chooser, pass windows and alerts: the
// chooser opens at CopyQ's folder, and Return at each step takes its default.
TEST_F(SettingsOnTheDesktop, CopyqsHistoryComesOverFromTheImportMenu) {
    // copy() creates only the last folder of its target, so the parent has to exist.
    std::filesystem::create_directories(app.dir / "config");
    std::filesystem::copy(std::filesystem::path(QUILLSTACK_IMPORT_FIXTURES) / "copyq", app.dir / "config" / "copyq");
    Geometry window = open_settings();
    ASSERT_GT(window.width, 0);
    click(window, kHistoryTab);
    click(window, kImportMenu);
    keys({"Down", "Down", "Return"});  // Pasty…, CopyQ…
    ASSERT_TRUE(wait_until([&] { return visible("Import CopyQ History").has_value(); })) << app.process->err();
    std::this_thread::sleep_for(300ms);
    keys({"Return"});  // Choose Folder: the folder it opened at
    ASSERT_TRUE(wait_until([&] { return !visible("Import CopyQ History"); }));
    EXPECT_TRUE(wait_until([&] { return visible("Quillstack").has_value(); })) << "the question";
    std::this_thread::sleep_for(300ms);
    keys({"Return"});  // Import
    // The question and the summary have the same title, so waiting for the title cannot tell them
    // apart. The clip count shows that the import ran before the next Return is sent.
    EXPECT_TRUE(wait_until([&] { return cli({"stats", "--json"}).find("\"clips\":9") != std::string::npos; }))
        << cli({"stats", "--json"});
    EXPECT_TRUE(wait_until([&] { return visible("Quillstack").has_value(); })) << "the summary";
    std::this_thread::sleep_for(300ms);
    keys({"Return"});  // OK
    EXPECT_TRUE(wait_until([&] { return !visible("Quillstack"); }));
    EXPECT_TRUE(visible("Quillstack Settings")) << "back in the settings window";
    EXPECT_NE(cli({"spaces"}).find("Ünï code"), std::string::npos) << cli({"spaces"});
    keys({"Escape"});
    EXPECT_TRUE(wait_until([&] { return !visible("Quillstack Settings"); }));
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0) << app.process->err();
}

// The relaunch in the new language is the installed program under its own name (ps, pgrep and
// the desktop's window grouping find it), and it comes back to the settings window.
TEST_F(SettingsOnTheDesktop, ALanguageChangeRelaunchesTheProgramByItsNameBackInItsSettings) {
    Geometry window = open_settings();
    ASSERT_GT(window.width, 0);
    click(window, kAppearanceTab);
    click(window, kLanguagePopup);
    keys({"Down", "Return"});  // Українська
    std::this_thread::sleep_for(200ms);
    keys({"Return"});
    EXPECT_EQ(app.process->wait(15s), 0) << app.process->err();

    std::string relaunched;
    ASSERT_TRUE(wait_until([&] {
        // The new process has an unknown pid, so the search goes by title alone; the Ukrainian
        // title also shows that the language took effect.
        auto found = tool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Налаштування Quillstack$"});
        if (found.empty()) return false;
        // The search prints one id per line and only the first is used: "12\n34\n" gives "12".
        relaunched = tool({"/usr/bin/xdotool", "getwindowpid", found.substr(0, found.find('\n'))});
        return !relaunched.empty();
    })) << "the new process shows no settings window";
    int pid = std::stoi(relaunched);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "quillstack");
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string program;
    // Arguments in cmdline are separated by NUL bytes, so this reads just the program path.
    std::getline(cmdline, program, '\0');
    EXPECT_EQ(program, std::filesystem::canonical(QUILLSTACK_BIN).string());
    ::kill(pid, SIGTERM);
    // Signal 0 delivers nothing and only tests whether the pid exists. This process was not
    // started through Process, so there is no wait() to call on it.
    EXPECT_TRUE(wait_until([&] { return ::kill(pid, 0) != 0; }));
}

}  // namespace
}  // namespace quill
