/*
 * Checks on a real X server that X11WindowTracker names the application in front, from the
 * window's class and pid and the desktop entries in a temporary folder. Windows and their
 * activation come from the shared test helpers and use the fixture's connection, while the tracker
 * connects by itself. A change therefore has to reach the server before front_app is called. With
 * no usable active window, or no display, the answer is empty.
 */
#include "platform/x11/window_tracker.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "test_windows.h"

namespace quill::platform::x11 {
namespace {

using namespace std::chrono_literals;

using test::TestWindow;

class WindowTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        std::filesystem::create_directories(data_home / "applications");
        std::filesystem::create_directories(data_dirs / "applications");
    }
    void TearDown() override {
        // Runs after the test body's windows are destroyed, which still need the connection for
        // that.
        if (connection != nullptr) xcb_disconnect(connection);
    }

    void activate(const TestWindow& window) { test::activate(connection, window); }

    // Sets the root property without the window manager's part in it, so a test can name a closed
    // window or none.
    void set_active_window(xcb_window_t window) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, test::intern(connection, "_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &window);
        // Without waiting for the server, the tracker could still read the old value through its
        // own connection.
        round_trip();
    }

    void round_trip() { test::round_trip(connection); }

    void write_entry(const std::filesystem::path& folder, const std::string& file, const std::string& text) {
        std::ofstream(folder / "applications" / file) << text;
    }

    xcb_connection_t* connection = nullptr;
    // Declared ahead of the paths and variables below, which are built from it in this order.
    test::TempDir temp;
    std::filesystem::path data_home = temp / "home";
    std::filesystem::path data_dirs = temp / "system";
    test::ScopedEnv home_env{"XDG_DATA_HOME", data_home.string()};
    test::ScopedEnv dirs_env{"XDG_DATA_DIRS", data_dirs.string()};
    // Chooses Name[uk] where an entry has one; an entry without it falls back to its plain Name.
    test::ScopedEnv language{"LANGUAGE", "uk"};
    test::ScopedEnv lc_all{"LC_ALL", std::nullopt};
    test::ScopedEnv lc_messages{"LC_MESSAGES", std::nullopt};
    test::ScopedEnv lang{"LANG", "C.UTF-8"};
};

TEST_F(WindowTrackerTest, NamesTheActiveWindowThroughItsDesktopEntry) {
    write_entry(data_home, "org.example.Notes.desktop",
                "[Desktop Entry]\nType=Application\nName=Notes\nName[uk]=Нотатки\nStartupWMClass=NotesWindow\n");
    write_entry(data_dirs, "org.keepassxc.KeePassXC.desktop",
                "[Desktop Entry]\nType=Application\nName=KeePassXC\nName[de]=KeePassXC (de)\n");
    // One tracker answers for all the windows in turn, so it must notice each change of the front
    // window rather than keep its first answer.
    X11WindowTracker window_tracker;

    // WM_CLASS (instance and class), pid, and what the tracker names: through a desktop entry
    // found by StartupWMClass (in the desktop's language), by the class as the entry's file
    // name, or by the class alone.
    struct Front {
        // A view with an explicit length, since the value contains zero bytes: "xterm" and "XTerm"
        // with one each make 12.
        std::string_view wm_class;
        std::int64_t pid;
        const char* app_id;
        const char* name;
    };
    const Front fronts[] = {
        {std::string_view("notes\0NotesWindow\0", 18), 4242, "org.example.Notes", "Нотатки"},
        {std::string_view("keepassxc\0KeePassXC\0", 20), 77, "org.keepassxc.KeePassXC", "KeePassXC"},
        {std::string_view("xterm\0XTerm\0", 12), 5, "XTerm", "XTerm"},
    };
    // Each window stays open while the next comes to the front.
    std::vector<std::unique_ptr<TestWindow>> windows;
    // Held by pointer, so that a window keeps its place and its X id while the vector grows.
    for (const Front& front : fronts) {
        // The window property holds 32 bits, while the tracker's pid is compared as a 64-bit
        // number; the values used fit both.
        windows.push_back(std::make_unique<TestWindow>(connection, front.wm_class, static_cast<std::uint32_t>(front.pid)));
        activate(*windows.back());
        auto app = window_tracker.front_app();
        ASSERT_TRUE(app) << front.app_id;
        EXPECT_EQ(app->app_id, front.app_id);
        EXPECT_EQ(app->name, front.name);
        EXPECT_EQ(app->pid, front.pid);
    }
}

TEST_F(WindowTrackerTest, NoActiveWindowGivesNothing) {
    X11WindowTracker window_tracker;
    xcb_window_t gone = XCB_NONE;
    {
        TestWindow window(connection, std::string_view("a\0A\0", 4), 1);
        activate(window);
        // Shows that the window was recognised while open, so the empty answers below come from
        // its closing.
        EXPECT_TRUE(window_tracker.front_app());
        gone = window.id();
    }
    round_trip();
    // openbox leaves the property naming the closed window.
    set_active_window(gone);
    // The property still holds an id, but no window stands behind it; the tracker must take the
    // server's error as no application.
    EXPECT_FALSE(window_tracker.front_app());
    set_active_window(XCB_NONE);
    EXPECT_FALSE(window_tracker.front_app());
}

// Uses no fixture, so it also runs where DISPLAY is unset.
TEST(WindowTrackerWithoutDisplay, GivesNothing) {
    X11WindowTracker window_tracker(":4096");
    EXPECT_FALSE(window_tracker.front_app());
}

}  // namespace
}  // namespace quill::platform::x11
