/*
 * Drives X11WindowSystem and XTestKeyPoster against a live X server with a window manager. The
 * fixture's own connection creates the test windows and receives their key events; the classes
 * under test are not given it, so a round trip is needed before they can rely on what the fixture
 * sent. key_events records what arrives, and chord picks out the V press so that its modifiers can
 * be checked. The last test names a display that cannot be reached and needs no server.
 */
#include "platform/x11/window_system.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <thread>
#include <vector>

#include "platform/x11/xtest_key_poster.h"
#include "support/eventually.h"
#include "test_windows.h"

namespace quill::platform::x11 {
namespace {

using namespace std::chrono_literals;
using test::TestWindow;

constexpr std::uint16_t kShiftMask = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t kControlMask = XCB_MOD_MASK_CONTROL;

struct KeyEvent {
    bool press;
    xcb_keycode_t code;
    std::uint16_t state;
};

class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves connection null, which is why TearDown checks it.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
    }
    void TearDown() override {
        if (connection != nullptr) xcb_disconnect(connection);
    }

    // The key events that reach `window` up to the release of Ctrl, which ends the chord,
    // and those that follow at once (the modifiers held again).
    std::vector<KeyEvent> key_events(xcb_window_t window) {
        std::vector<KeyEvent> out;
        xcb_keycode_t control = keycode_of(0xffe3);
        auto deadline = std::chrono::steady_clock::now() + 10s;
        // Unset until Ctrl is released; then it allows 200 ms more, in which a restored modifier
        // can still arrive. Without a release the loop ends at the 10 second deadline.
        std::optional<std::chrono::steady_clock::time_point> chord_over;
        while (std::chrono::steady_clock::now() < deadline &&
               (!chord_over || std::chrono::steady_clock::now() < *chord_over)) {
            while (auto* event = xcb_poll_for_event(connection)) {
                // The top bit marks events sent by another client and is masked off to leave the
                // type.
                std::uint8_t type = event->response_type & 0x7F;
                if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                    // Press and release events share one layout in XCB, so the cast serves both.
                    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                    if (key->event == window) out.push_back({type == XCB_KEY_PRESS, key->detail, key->state});
                    if (type == XCB_KEY_RELEASE && key->detail == control && !chord_over)
                        chord_over = std::chrono::steady_clock::now() + 200ms;
                }
                std::free(event);
            }
            std::this_thread::sleep_for(5ms);
        }
        return out;
    }

    // The chord's V: the last press made with Ctrl held (Shift, for a terminal, is pressed
    // with Ctrl held too, before it).
    static std::optional<KeyEvent> chord(const std::vector<KeyEvent>& events) {
        // The state of a key event holds the modifiers from just before it, so Ctrl's own press
        // does not count. With Ctrl, Shift, V both Shift and V match, and the later one overwrites
        // the earlier.
        std::optional<KeyEvent> found;
        for (const KeyEvent& e : events)
            if (e.press && (e.state & kControlMask) != 0) found = e;
        return found;
    }

    // Returns 0 if no key carries the keysym; X keycodes start at 8, so 0 cannot be a real one.
    xcb_keycode_t keycode_of(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        auto* mapping = xcb_get_keyboard_mapping_reply(
            connection,
            xcb_get_keyboard_mapping(connection, setup->min_keycode,
                                     static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        xcb_keycode_t found = 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        // The table lists keysyms_per_keycode entries for each keycode in turn: with 7 per key and
        // a lowest keycode of 8, index 16 belongs to 8 + 16 / 7 = 10.
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(mapping) && found == 0; ++i)
            if (syms[i] == keysym)
                found = static_cast<xcb_keycode_t>(setup->min_keycode + i / mapping->keysyms_per_keycode);
        std::free(mapping);
        return found;
    }

    xcb_connection_t* connection = nullptr;
};

TEST_F(WindowSystemTest, ActiveWindowAliveAndActivation) {
    X11WindowSystem windows;
    // The length 12 keeps both NULs, after the instance gedit and after the class Gedit. The
    // test's own pid names a process that is sure to be running.
    TestWindow editor(connection, std::string_view("gedit\0Gedit\0", 12), static_cast<std::uint32_t>(::getpid()));
    test::activate(connection, editor);
    auto active = windows.active_window();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->window, editor.id());
    EXPECT_EQ(active->pid, ::getpid());
    EXPECT_EQ(active->wm_class, "Gedit");
    EXPECT_EQ(active->wm_instance, "gedit");
    EXPECT_TRUE(windows.is_alive(*active));

    TestWindow other(connection, std::string_view("x\0X\0", 4), 1);
    test::activate(connection, other);
    // The pager's request brings the editor back.
    ASSERT_TRUE(windows.activate(*active));
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (test::active_window(connection) != editor.id()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openbox ignored _NET_ACTIVE_WINDOW";
        std::this_thread::sleep_for(20ms);
    }

    // With pid 0 the window still counts as alive while it exists, so only its destruction can
    // change the answer.
    AppWindow gone{other.id(), 0, "X", "x"};
    EXPECT_TRUE(windows.is_alive(gone));
    xcb_destroy_window(connection, other.id());
    // is_alive does not ask over this connection, so the destruction must be complete before it is
    // called.
    test::round_trip(connection);
    EXPECT_FALSE(windows.is_alive(gone));
    // A window whose process has ended is gone too.
    EXPECT_FALSE(windows.is_alive(AppWindow{editor.id(), 999'999'999, "Gedit", "gedit"}));
}

TEST_F(WindowSystemTest, PastesExactlyCtrlV) {
    X11WindowSystem windows;
    XTestKeyPoster keys;
    // The event mask makes the server deliver key events to this connection. The class names a
    // terminal, yet post_paste(false) must still send plain Ctrl+V: the argument decides, not the
    // window.
    TestWindow target(connection, std::string_view("kitty\0kitty\0", 12), 1,
                      XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
    test::activate(connection, target);
    // Synthetic keys go to the window with the input focus, which need not change at the same
    // moment as the active window property.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, target.id(), XCB_CURRENT_TIME);
    test::round_trip(connection);
    ASSERT_TRUE(test::eventually([&] {
        auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        bool ours = focus != nullptr && focus->focus == target.id();
        std::free(focus);
        return ours;
    }));

    ASSERT_TRUE(keys.post_paste(false));
    auto plain = chord(key_events(target.id()));
    ASSERT_TRUE(plain);
    // Masking leaves out other modifiers, such as a lock key, that do not matter here.
    EXPECT_EQ(plain->state & (kShiftMask | kControlMask), kControlMask);

    ASSERT_TRUE(keys.post_paste(true));
    auto terminal = chord(key_events(target.id()));
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->state & (kShiftMask | kControlMask), kShiftMask | kControlMask);

    // Shift still held from Shift+Return: released around the chord, held again after it.
    xcb_keycode_t shift_code = keycode_of(0xffe1);  // Shift_L
    ASSERT_NE(shift_code, 0);
    xcb_test_fake_input(connection, XCB_KEY_PRESS, shift_code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    test::round_trip(connection);
    test::round_trip(connection);
    ASSERT_TRUE(keys.post_paste(false));
    auto events = key_events(target.id());
    auto held = chord(events);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->state & (kShiftMask | kControlMask), kControlMask);
    ASSERT_FALSE(events.empty());
    // The record must end with Shift going down again, since the key was never let go.
    EXPECT_TRUE(events.back().press);
    EXPECT_EQ(events.back().code, shift_code);
    // The server would otherwise keep Shift pressed for whatever runs next on this display.
    xcb_test_fake_input(connection, XCB_KEY_RELEASE, shift_code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    test::round_trip(connection);
}

// Not part of the fixture, so it runs without DISPLAY too. Both classes can be constructed for an
// unreachable display; the failure shows up in the calls.
TEST(WindowSystemWithoutDisplay, SaysSo) {
    X11WindowSystem windows(":4096");
    EXPECT_FALSE(windows.active_window());
    EXPECT_FALSE(windows.is_alive(AppWindow{1, 0, "", ""}));
    EXPECT_FALSE(windows.activate(AppWindow{1, 0, "", ""}));
    XTestKeyPoster keys(":4096");
    auto posted = keys.post_paste(false);
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().message(), "The event source is unavailable.");
}

}  // namespace
}  // namespace quill::platform::x11
