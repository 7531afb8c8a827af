// The application on a desktop with a tray, driven as a user drives it: the tray icon, its
// menu, the global shortcut, a second launch.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <thread>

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

// On a fresh session the window manager may take longer to map the first panel than the grace
// period the tick gives a panel without focus; the request must survive that, whether it came
// from the shortcut or from a second launch. The window manager is stalled meanwhile.
TEST(DesktopApp, TheFirstRequestSurvivesAWindowManagerSlowToMapThePanel) {
    const char* wm = std::getenv("QUILLSTACK_WM_PID");
    ASSERT_NE(wm, nullptr) << "run under with-x11.sh";
    pid_t wm_pid = std::stoi(wm);
    for (const char* request : {"shortcut", "second launch"}) {
        SCOPED_TRACE(request);
        DesktopApp app;
        ASSERT_TRUE(app.tray_icon()) << app.process->err();
        struct Stalled {
            pid_t pid;
            ~Stalled() { ::kill(pid, SIGCONT); }
        };
        ASSERT_EQ(::kill(wm_pid, SIGSTOP), 0);
        auto stalled = std::make_unique<Stalled>(wm_pid);
        std::unique_ptr<Process> second;
        if (std::string_view(request) == "shortcut")
            tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "shift+super+v"});
        else
            second = std::make_unique<Process>(std::vector<std::string>{QUILLSTACK_BIN}, app.env());
        // Well past the grace period, with the window still unmapped.
        std::this_thread::sleep_for(1500ms);
        stalled.reset();
        EXPECT_TRUE(wait_until([&] { return app.shows_panel(); }, 5s)) << "the first request was lost";
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(app.shows_panel()) << "the tick closed the panel";
        if (second) {
            EXPECT_EQ(second->wait(10s), 0);
        }
        app.process->signal(SIGTERM);
        EXPECT_EQ(app.process->wait(10s), 0);
    }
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

// Another process of the user floods the second-launch socket with connections that send
// nothing, far more than the application has descriptors: copies made meanwhile are still
// recorded, and a real second launch is answered, during the flood and after it.
TEST(DesktopApp, IdleConnectionsToTheLaunchSocketCostNoCopiesAndNoLaunches) {
    DesktopApp app({"--login-item"}, {"/usr/bin/prlimit", "--nofile=160"});
    ASSERT_TRUE(app.tray_icon()) << app.process->err();
    // Once it runs, a dozen descriptors to spare: fewer than the connections it may hold, so
    // only what it keeps for the history lets a copy be saved.
    // The limit is on descriptor numbers: the one under which a dozen are free.
    std::set<int> taken;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(app.process->pid()) + "/fd"))
        taken.insert(std::stoi(entry.path().filename().string()));
    rlimit tight{};
    ASSERT_EQ(::prlimit(app.process->pid(), RLIMIT_NOFILE, nullptr, &tight), 0) << std::strerror(errno);
    rlim_t under = 0;
    for (int free = 0; free < 12 && under < tight.rlim_max; ++under)
        if (!taken.contains(static_cast<int>(under))) ++free;
    tight.rlim_cur = under;
    ASSERT_EQ(::prlimit(app.process->pid(), RLIMIT_NOFILE, &tight, nullptr), 0) << std::strerror(errno);
    std::filesystem::path socket;
    for (const auto& entry : std::filesystem::directory_iterator(app.dir / "run"))
        if (entry.path().extension() == ".socket") socket = entry.path();
    ASSERT_FALSE(socket.empty());

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    std::vector<int> idle;
    // A full listen backlog refuses a connect at once (EAGAIN) until the app accepts again:
    // under load it accepts slowly, so a refused connect is tried again for a while.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (idle.size() < 400 && std::chrono::steady_clock::now() < deadline) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            idle.push_back(fd);
            continue;
        }
        int error = errno;
        ::close(fd);
        if (error != EAGAIN) break;
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_GT(idle.size(), 160u) << "the flood did not come";

    auto clips = [&] {
        auto listed =
            test::run_process({QUILLSTACK_CLI, "--data-dir", (app.dir / "data/Quillstack").string(), "list"}, {});
        return std::count(listed.out.begin(), listed.out.end(), '\n');
    };
    // Each copy is recorded before the next is made: a count taken while the one before was
    // still being saved would be one short.
    for (const char* text : {"right after the flood", "during the flood", "still during it"}) {
        auto before = clips();
        test::run_process({"/usr/bin/xclip", "-selection", "clipboard", "-i"}, {}, 10s, text);
        EXPECT_TRUE(wait_until([&] { return clips() == before + 1; })) << "lost: " << text << "\n" << app.process->err();
    }
    auto second = test::run_process({QUILLSTACK_BIN}, app.env(), 10s);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(wait_until([&] { return app.shows_panel(); })) << app.process->err();

    for (int fd : idle) ::close(fd);
    EXPECT_TRUE(std::filesystem::exists(socket)) << "the socket went";
    auto third = test::run_process({QUILLSTACK_BIN}, app.env(), 10s);
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_TRUE(wait_until([&] { return !app.shows_panel(); }));
    app.process->signal(SIGTERM);
    EXPECT_EQ(app.process->wait(10s), 0);
}

}  // namespace
}  // namespace quill
