/*
 * Puts real windows on an X server, has the window manager bring them to the front and checks
 * which application X11Workspace names. A TestWindow carries the class and pid, write_entry
 * supplies the desktop entries they are matched against, and activate waits until the root
 * window's _NET_ACTIVE_WINDOW names the window. The windows live on the fixture's connection while
 * the workspace opens its own, so changes must have reached the server before the workspace is
 * asked. The last test needs no display at all.
 */
#include "platform/x11/frontmost_app.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quill::platform::x11 {
namespace {

using namespace std::chrono_literals;

// A mapped top-level window with the identity a toolkit would give it.
class TestWindow {
public:
    // wm_class holds two strings, instance and class, each with its closing zero byte, and its
    // size counts both zeros. The pid is only a property value; no such process has to exist.
    TestWindow(xcb_connection_t* connection, std::string_view wm_class, std::uint32_t pid) : connection_(connection) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        id_ = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id_, screen->root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wm_class.size()), wm_class.data());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        xcb_map_window(connection, id_);
        // xcb buffers requests; without the flush the window might not appear while the test waits
        // for it.
        xcb_flush(connection);
    }
    // The connection is borrowed and must still be open here. A window local to a test body is
    // gone before TearDown disconnects.
    ~TestWindow() {
        xcb_destroy_window(connection_, id_);
        xcb_flush(connection_);
    }
    // A copy would destroy the same window id a second time.
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    xcb_window_t id() const { return id_; }

    xcb_atom_t atom(std::string_view name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr);
        xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t id_;
};

class FrontmostAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the failure has to be asked for.
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        // write_entry opens its files inside these folders, and std::ofstream creates no missing
        // folder.
        std::filesystem::create_directories(data_home / "applications");
        std::filesystem::create_directories(data_dirs / "applications");
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when no connection was made.
        if (connection != nullptr) xcb_disconnect(connection);
    }

    xcb_window_t active_window() {
        auto* atom_reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
        xcb_atom_t active = atom_reply->atom;
        std::free(atom_reply);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // Stays XCB_NONE when the property is missing or has another type. The request asks for
        // one 32-bit unit, while the length in the reply counts bytes, hence the 4.
        xcb_window_t window = XCB_NONE;
        if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&window, xcb_get_property_value(reply), 4);
        std::free(reply);
        return window;
    }

    // Asks the window manager to activate the window, as a click would.
    void activate(const TestWindow& window) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        // The window must be mapped by the window manager before it accepts the request.
        while (active_window() != window.id()) {
            // ASSERT leaves only this helper; the calling test goes on and fails at its own
            // checks.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openbox never activated the window";
            // The result is ignored on purpose: an attempt that comes too early is simply
            // repeated, and the property read by the loop decides.
            test::run_process({"/usr/bin/xdotool", "windowactivate", std::to_string(window.id())}, {}, 5s);
            std::this_thread::sleep_for(50ms);
        }
    }

    // Writes the root property directly, without asking the window manager, to produce states it
    // would not set on request. The closing round trip makes the value visible to the workspace's
    // connection.
    void set_active_window(xcb_window_t window) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, reply->atom, XCB_ATOM_WINDOW, 32, 1, &window);
        std::free(reply);
        round_trip();
    }

    // Everything sent so far has reached the server.
    void round_trip() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    void write_entry(const std::filesystem::path& folder, const std::string& file, const std::string& text) {
        std::ofstream(folder / "applications" / file) << text;
    }

    xcb_connection_t* connection = nullptr;
    // The order of these members matters: the paths are built from temp, and the environment from
    // the paths. All of it is in place before a test body constructs its workspace.
    test::TempDir temp;
    std::filesystem::path data_home = temp / "home";
    std::filesystem::path data_dirs = temp / "system";
    test::ScopedEnv home_env{"XDG_DATA_HOME", data_home.string()};
    // Keeps the machine's own entries out of the lookup; an installed one for XTerm could change
    // the name expected below.
    test::ScopedEnv dirs_env{"XDG_DATA_DIRS", data_dirs.string()};
    test::ScopedEnv language{"LANGUAGE", "uk"};
    // LC_ALL and LC_MESSAGES would take precedence over LANG, so the locale of whoever runs the
    // tests must not show through.
    test::ScopedEnv lc_all{"LC_ALL", std::nullopt};
    test::ScopedEnv lc_messages{"LC_MESSAGES", std::nullopt};
    test::ScopedEnv lang{"LANG", "C.UTF-8"};
};

TEST_F(FrontmostAppTest, NamesTheActiveWindowThroughItsDesktopEntry) {
    write_entry(data_home, "org.example.Notes.desktop",
                "[Desktop Entry]\nType=Application\nName=Notes\nName[uk]=Нотатки\nStartupWMClass=NotesWindow\n");
    write_entry(data_dirs, "org.keepassxc.KeePassXC.desktop",
                "[Desktop Entry]\nType=Application\nName=KeePassXC\nName[de]=KeePassXC (de)\n");
    X11Workspace workspace;

    // The length is given because the text contains zero bytes; a plain literal would end at the
    // first. Here 5 + 1 + 11 + 1 = 18.
    TestWindow notes(connection, std::string_view("notes\0NotesWindow\0", 18), 4242);
    activate(notes);
    auto app = workspace.frontmost_app();
    ASSERT_TRUE(app);
    // NotesWindow matches the entry's StartupWMClass; the bundle is that entry's file name without
    // .desktop.
    EXPECT_EQ(app->bundle, "org.example.Notes");
    EXPECT_EQ(app->name, "Нотатки");
    EXPECT_EQ(app->pid, 4242);

    TestWindow keepass(connection, std::string_view("keepassxc\0KeePassXC\0", 20), 77);
    activate(keepass);
    app = workspace.frontmost_app();
    ASSERT_TRUE(app);
    // This entry has no StartupWMClass: the class KeePassXC matches the last part of the file
    // name. With only a German translation present, the plain Name is used.
    EXPECT_EQ(app->bundle, "org.keepassxc.KeePassXC");
    EXPECT_EQ(app->name, "KeePassXC");
    EXPECT_EQ(app->pid, 77);

    TestWindow unknown(connection, std::string_view("xterm\0XTerm\0", 12), 5);
    activate(unknown);
    app = workspace.frontmost_app();
    ASSERT_TRUE(app);
    // No entry matches, so the class serves as both bundle and name.
    EXPECT_EQ(app->bundle, "XTerm");
    EXPECT_EQ(app->name, "XTerm");
    EXPECT_EQ(app->pid, 5);
}

TEST_F(FrontmostAppTest, NoActiveWindowGivesNothing) {
    X11Workspace workspace;
    xcb_window_t gone = XCB_NONE;
    {
        TestWindow window(connection, std::string_view("a\0A\0", 4), 1);
        activate(window);
        EXPECT_TRUE(workspace.frontmost_app());
        gone = window.id();
    }
    // The destructor only sent the request; this waits until the server has carried it out, so the
    // id really names no window.
    round_trip();
    // openbox leaves the property naming the closed window.
    set_active_window(gone);
    EXPECT_FALSE(workspace.frontmost_app());
    set_active_window(XCB_NONE);
    EXPECT_FALSE(workspace.frontmost_app());
}

TEST(FrontmostAppWithoutDisplay, GivesNothing) {
    // The constructor has to survive a display that cannot be opened; the failure shows only as an
    // empty answer.
    X11Workspace workspace(":4096");
    EXPECT_FALSE(workspace.frontmost_app());
}

}  // namespace
}  // namespace quill::platform::x11
