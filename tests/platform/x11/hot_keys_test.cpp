#include "platform/x11/hot_keys.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <vector>

#include "support/process.h"

namespace quill::platform::x11 {
namespace {

using namespace std::chrono_literals;

constexpr HotKeyCombo kShiftSuperV{false, false, true, true, 'v'};
// Not Ctrl+Alt with a function key: the X server's keymap turns those into console switches.
constexpr HotKeyCombo kCtrlAltK{true, true, false, false, 'k'};

// Types the keys through the XTest extension, as a user would press them.
void press_keys(const std::string& keys) {
    auto xdotool = test::find_program("xdotool");
    ASSERT_TRUE(xdotool) << "xdotool is not installed";
    auto sent = test::run_process({*xdotool, "key", "--clearmodifiers", keys}, {});
    EXPECT_EQ(sent.status, 0) << keys << ": " << sent.err;
}

// The presses (not releases) the service delivers, until one came and the connection has
// nothing more, or nothing arrives for two seconds.
std::vector<HotKeyId> presses_of(X11HotKeys& keys) {
    std::vector<HotKeyId> presses;
    keys.set_press_handler([&](const HotKeyPress& press) {
        if (press.pressed) presses.push_back(press.id);
    });
    pollfd descriptor{*keys.event_descriptor(), POLLIN, 0};
    for (;;) {
        keys.dispatch_events();
        if (poll(&descriptor, 1, presses.empty() ? 2000 : 200) <= 0) break;
    }
    return presses;
}

TEST(X11HotKeys, LockVariantsCoverEveryCombinationOnce) {
    using Masks = X11HotKeys::LockMasks;
    EXPECT_EQ(X11HotKeys::lock_variants(Masks{0, XCB_MOD_MASK_LOCK, 0}).size(), 2u);
    auto three = X11HotKeys::lock_variants(Masks{XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_5});
    EXPECT_EQ(three.size(), 8u);
    EXPECT_EQ(three.front(), 0);
    // NumLock and ScrollLock on one modifier give no duplicate grabs.
    EXPECT_EQ(X11HotKeys::lock_variants(Masks{XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2}).size(), 4u);
}

TEST(X11HotKeys, APressOfTheRegisteredCombinationArrivesWithAnyLockOn) {
    auto keys = X11HotKeys::open();
    ASSERT_TRUE(keys) << keys.error().chain();
    auto id = (*keys)->register_combo(kShiftSuperV);
    ASSERT_TRUE(id) << id.error().chain();

    press_keys("shift+super+v");
    EXPECT_EQ(presses_of(**keys), std::vector<HotKeyId>{*id});

    // NumLock on, then CapsLock on as well: the same shortcut still arrives, once a press.
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        press_keys(lock);
        press_keys("shift+super+v");
        EXPECT_EQ(presses_of(**keys), std::vector<HotKeyId>{*id}) << lock;
    }
    press_keys("Caps_Lock");
    press_keys("Num_Lock");
}

// The layout of the X server for the rest of the program; false when setxkbmap is missing.
bool set_layout(const std::vector<std::string>& arguments) {
    auto setxkbmap = test::find_program("setxkbmap");
    if (!setxkbmap) return false;
    std::vector<std::string> argv{*setxkbmap};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::run_process(argv, {}).status == 0;
}

// Lets the service take the server's notices (a new keyboard map) before a key is pressed.
void take_notices(X11HotKeys& keys) {
    pollfd descriptor{*keys.event_descriptor(), POLLIN, 0};
    while (poll(&descriptor, 1, 300) > 0) keys.dispatch_events();
}

// Dvorak puts V where US has the full stop: the grab follows the key to its new place, and back.
TEST(X11HotKeys, TheShortcutFollowsItsKeyToAnotherLayout) {
    if (!set_layout({"-layout", "us"})) GTEST_SKIP() << "setxkbmap is not installed (Debian package x11-xkb-utils)";
    auto keys = X11HotKeys::open();
    ASSERT_TRUE(keys) << keys.error().chain();
    auto id = (*keys)->register_combo(kShiftSuperV);
    ASSERT_TRUE(id) << id.error().chain();

    ASSERT_TRUE(set_layout({"-layout", "us", "-variant", "dvorak"}));
    take_notices(**keys);
    press_keys("shift+super+v");
    EXPECT_EQ(presses_of(**keys), std::vector<HotKeyId>{*id}) << "in Dvorak";
    // The key that was V before is the full stop now, and no longer the shortcut.
    press_keys("shift+super+period");
    EXPECT_TRUE(presses_of(**keys).empty());

    ASSERT_TRUE(set_layout({"-layout", "us"}));
    take_notices(**keys);
    press_keys("shift+super+v");
    EXPECT_EQ(presses_of(**keys), std::vector<HotKeyId>{*id}) << "back in US";
}

TEST(X11HotKeys, ACombinationAnotherClientHoldsIsRefusedUntilItLetsGo) {
    auto other = X11HotKeys::open();
    auto keys = X11HotKeys::open();
    ASSERT_TRUE(other && keys);
    auto held = (*other)->register_combo(kCtrlAltK);
    ASSERT_TRUE(held);
    EXPECT_FALSE((*keys)->register_combo(kCtrlAltK));
    // A refused attempt leaves nothing behind: the other client's grab still works.
    press_keys("ctrl+alt+k");
    EXPECT_EQ(presses_of(**other), std::vector<HotKeyId>{*held});

    (*other)->unregister(*held);
    auto mine = (*keys)->register_combo(kCtrlAltK);
    ASSERT_TRUE(mine) << mine.error().chain();
    // Every lock variant was released too, or this second client could not have them.
    (*keys)->unregister(*mine);
    EXPECT_TRUE((*other)->register_combo(kCtrlAltK));
}

}  // namespace
}  // namespace quill::platform::x11
