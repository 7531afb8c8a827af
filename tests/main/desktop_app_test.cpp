// The application on a desktop with a tray, driven as a user drives it: the tray icon, its
// menu, the global shortcut, a second launch.
#include <signal.h>

#include "desktop_app.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::DesktopApp;
using test::Process;
using test::tool;
using test::wait_until;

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
    EXPECT_FALSE(app.shows_panel());
    tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "shift+super+v"});
    EXPECT_TRUE(wait_until([&] { return app.shows_panel(); })) << app.process->err();
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0);
}

// A fresh session: no window in front, nothing pressed into Quillstack yet. The first press
// opens the panel with the focus, and the tick does not take it away again.
TEST(DesktopApp, TheFirstPressOnAnEmptyDesktopOpensThePanel) {
    DesktopApp app;
    ASSERT_TRUE(app.tray_icon()) << app.process->err();
    auto active_pid = [] {
        std::string window = tool({"/usr/bin/xdotool", "getactivewindow"});
        return window.empty() ? std::string() : tool({"/usr/bin/xdotool", "getwindowpid", window});
    };
    EXPECT_EQ(active_pid(), "") << "a window is in front";
    tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "shift+super+v"});
    ASSERT_TRUE(wait_until([&] { return app.shows_panel(); }, 5s)) << app.process->err();
    EXPECT_TRUE(wait_until([&] { return active_pid() == std::to_string(app.process->pid()) + "\n"; }))
        << "the panel has no focus";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(app.shows_panel()) << "the tick closed the panel";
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
    EXPECT_FALSE(app.shows_panel());

    holder.signal(SIGTERM);
    holder.wait(5s);
    // The retry comes every 4 seconds; press until the shortcut reaches Quillstack.
    EXPECT_TRUE(wait_until(
        [&] {
            tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "shift+super+v"});
            return wait_until([&] { return app.shows_panel(); }, 500ms);
        },
        15s));
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0);
}

// What a key bound to `quillstack` in the desktop's own settings does: each press opens the panel
// when it is closed and closes it when it is open, and the launch it makes ends at once.
TEST(DesktopApp, ASecondLaunchTogglesThePanelAndEndsQuietly) {
    DesktopApp app;
    ASSERT_TRUE(app.tray_icon()) << app.process->err();
    ASSERT_FALSE(app.shows_panel());
    for (bool opens : {true, false, true}) {
        SCOPED_TRACE(opens ? "opening" : "closing");
        auto second = test::run_process({QUILLSTACK_BIN}, app.env(), 10s);
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.err, "");
        EXPECT_TRUE(wait_until([&] { return app.shows_panel() == opens; })) << app.process->err();
    }
    EXPECT_EQ(app.process->wait(0ms), std::nullopt) << "the running one runs on";
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0);
}

}  // namespace
}  // namespace quill
