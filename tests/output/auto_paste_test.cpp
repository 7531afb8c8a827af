/*
 * Drives run_auto_paste tick by tick against fakes for the clock, clipboard, window system, key
 * poster and paste access, so no real display or keyboard is involved. Each scenario starts from a
 * PendingPaste that records the target window, the clipboard count and the start time; every tick
 * then changes the fakes and hands the same pending value back. The run checks which key chords
 * were posted, whether the paste is still pending and what the user is told. The remaining tests
 * cover the helpers that recognise the target and choose the keys, and the route through PRIMARY
 * for xterm.
 */
#include <gtest/gtest.h>

#include "output/auto_paste.h"
#include "output/output_texts.h"
#include "platform/fake/fake_clipboard_writer.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/stepped_time.h"

namespace quill::output {
namespace {

using namespace std::chrono_literals;
using platform::AppWindow;

// The panel window and the services both carry this process id. That is what sets the program's
// own window, which a paste waits behind, apart from a third application, which ends the paste.
constexpr std::int64_t kOwnPid = 4242;
const AppWindow kTarget{0x600001, 777, "Gedit", "gedit"};
const AppWindow kPanel{0x800001, kOwnPid, "quillstack", "quillstack"};
const AppWindow kThird{0x700001, 888, "Firefox", "Navigator"};

// One tick: time passes, the window manager may have moved the focus, another application
// may have copied.
struct Tick {
    // Counted from the previous tick, so delays add up: 400 ms and then 450 ms reach 850 ms after
    // the start, which still pastes, while 400 and 451 reach 851 and do not.
    std::chrono::milliseconds after;
    // nullopt means the window system reports no active window. With sees_all true the paste keeps
    // waiting; with sees_all false it counts as an unseen Wayland window having the focus again.
    std::optional<AppWindow> active;
    bool copied_elsewhere = false;
    bool target_closed = false;
};

// The defaults describe the ordinary case, an X11 session that may post keys to kTarget, so a
// scenario spells out only the fields up to the last one it changes.
struct Scenario {
    const char* name;
    std::vector<Tick> ticks;
    // One entry for each chord: false is posted without Shift, true with it. An empty list asserts
    // that nothing was typed.
    std::vector<bool> posts;  // the pastes posted, with or without Shift
    const char* message;      // the status text at the end; nullptr for none
    bool still_pending = false;
    AppWindow target = kTarget;
    // False alone ends in the XTest message. Together with a consent of NotAsked the paste is
    // still posted, because posting is what makes the desktop ask.
    bool may_post = true;
    bool sees_all = true;  // false: a Wayland session seen through Xwayland
    std::optional<platform::PasteConsent> consent = std::nullopt;
};

class AutoPaste : public testing::TestWithParam<Scenario> {};

// The fakes are changed before run_auto_paste is called, so every call sees the time, focus and
// clipboard of its own tick.
TEST_P(AutoPaste, SteppedTicks) {
    const Scenario& s = GetParam();
    platform::fake::SteppedTime clock;
    platform::fake::FakeClipboardWriter clipboard;
    platform::fake::FakeWindowSystem windows;
    platform::fake::FakeKeyPoster keys;
    platform::fake::FakePasteAccess access{s.may_post};
    access.asked = s.consent;
    windows.sees_all = s.sees_all;
    // Spelled differently from the "myterm" window in UserTerminalClass on purpose: the user's own
    // classes have to match whatever their case.
    std::vector<std::string> extra{"MyTerm"};
    AutoPasteServices services{clipboard, windows, keys, access, clock, kOwnPid, extra};

    // The count is taken before any tick. A later copy raises clipboard.count above this value,
    // which is how a paste notices that the clipboard no longer holds its clip.
    std::optional<PendingPaste> pending = PendingPaste{s.target, clipboard.count, clock.monotonic()};
    std::optional<Text> message;
    for (const Tick& tick : s.ticks) {
        // A settled paste resets the optional, so a scenario must end with the tick that settles
        // it. Extra ticks would otherwise run without a paste and hide a wrong early end.
        ASSERT_TRUE(pending) << "a tick after the paste was settled";
        clock.advance(tick.after);
        windows.active = tick.active;
        if (tick.copied_elsewhere) ++clipboard.count;
        if (tick.target_closed) windows.closed.push_back(s.target);
        message = run_auto_paste(pending, services);
    }
    EXPECT_EQ(keys.posts, s.posts);
    EXPECT_EQ(pending.has_value(), s.still_pending);
    if (s.message == nullptr) {
        // The streamed part is evaluated only when the check fails, that is when message holds a
        // value, so the dereference is never reached on an empty optional.
        EXPECT_FALSE(message) << message->en;
    } else {
        ASSERT_TRUE(message);
        EXPECT_EQ(message->en, s.message);
    }
}

const char* kByHand = texts::kCopiedPasteByHand.en.data();
const char* kChanged = texts::kActiveAppChanged.en.data();

// The scenario names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, AutoPaste,
    testing::Values(
        Scenario{"TargetInFrontInTime", {{0ms, kPanel}, {100ms, kPanel}, {100ms, kTarget}}, {false}, nullptr},
        Scenario{"PanelStillInFront", {{0ms, kPanel}, {100ms, kPanel}}, {}, nullptr, true},
        Scenario{"NoActiveWindowYet", {{100ms, std::nullopt}}, {}, nullptr, true},
        Scenario{"ThirdWindowFirst", {{100ms, kPanel}, {100ms, kThird}}, {}, kChanged},
        Scenario{"AnotherCopyFirst", {{100ms, kPanel}, {100ms, kTarget, true}}, {}, kByHand},
        // 0.85 s is still in time, the tick after it is not.
        Scenario{"ActivationAtTheLimit", {{400ms, kPanel}, {450ms, kTarget}}, {false}, nullptr},
        Scenario{"LateActivation", {{400ms, kPanel}, {451ms, kTarget}}, {}, kByHand},
        Scenario{"TargetClosed", {{100ms, kPanel, false, true}}, {}, kByHand},
        Scenario{"TerminalGetsShift",
                 {{100ms, AppWindow{0x600002, 555, "kitty", "kitty"}}},
                 {true},
                 nullptr,
                 false,
                 AppWindow{0x600002, 555, "kitty", "kitty"}},
        Scenario{"UserTerminalClass",
                 {{100ms, AppWindow{0x600003, 556, "myterm", "x"}}},
                 {true},
                 nullptr,
                 false,
                 AppWindow{0x600003, 556, "myterm", "x"}},
        // Another window of the same application counts as the target.
        Scenario{"SameProcessOtherWindow", {{100ms, AppWindow{0x600009, 777, "Gedit", "gedit"}}}, {false}, nullptr},
        Scenario{"NoXTest",
                 {{100ms, kTarget}},
                 {},
                 "Auto-paste needs the XTest extension of the X server.",
                 false,
                 kTarget,
                 false},
        // A Wayland window the session cannot see: pasted into once no window it can see is in
        // front, i.e. once the desktop has handed the focus back from the panel.
        Scenario{"UnseenWindowGetsTheFocusBack", {{0ms, kPanel}, {100ms, std::nullopt}}, {false}, nullptr, false,
                 AppWindow{}, true, false},
        Scenario{"UnseenWindowThenAnX11Window", {{100ms, kThird}}, {}, kChanged, false, AppWindow{}, true, false},
        // The desktop asks at this first paste: the poster is called and asks.
        Scenario{"ConsentNotAskedYet", {{100ms, kTarget}}, {false}, nullptr, false, kTarget, false, true,
                 platform::PasteConsent::NotAsked},
        Scenario{"ConsentRefused", {{100ms, kTarget}}, {}, texts::kPasteNotAllowed.en.data(), false, kTarget, false,
                 true, platform::PasteConsent::Refused}),
    [](const testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

// A process id of 0 means unknown and must not count as a match between two windows that both have
// it. Windows 0x500001 and 0x500002 both carry 0 and yet are different targets, so only the window
// id decides.
TEST(AutoPasteTarget, WindowsWithoutAProcessCompareByWindow) {
    AppWindow nameless{0x500001, 0, "", ""};
    EXPECT_TRUE(is_target(nameless, nameless));
    EXPECT_FALSE(is_target(AppWindow{0x500002, 0, "", ""}, nameless));
    EXPECT_FALSE(is_target(AppWindow{0x500002, 0, "", ""}, kTarget));
}

TEST(AutoPasteTarget, TerminalClasses) {
    std::vector<std::string> none;
    for (const char* name : {"XTerm", "Gnome-terminal", "konsole", "Alacritty", "org.wezfurlong.wezterm"})
        EXPECT_TRUE(pastes_with_shift(AppWindow{1, 1, name, ""}, none)) << name;
    // Either half of the class is enough: "Unknown" matches nothing, but "urxvt" does.
    EXPECT_TRUE(pastes_with_shift(AppWindow{1, 1, "Unknown", "urxvt"}, none));
    // Wayland windows carry their app_id in both halves.
    for (const char* app_id : {"foot", "kitty", "Alacritty", "org.gnome.Terminal", "org.gnome.Console",
                               "org.kde.konsole", "org.wezfurlong.wezterm"})
        EXPECT_TRUE(pastes_with_shift(AppWindow{1, 0, app_id, app_id}, none)) << app_id;
    EXPECT_TRUE(pastes_with_shift(AppWindow{1, 0, "dev.my.Term", "dev.my.Term"}, std::vector<std::string>{"dev.my.term"}));
    EXPECT_FALSE(pastes_with_shift(kTarget, none));
    // An empty entry in the user's list must not match a window without a class, or such windows
    // would get the terminal chord.
    EXPECT_FALSE(pastes_with_shift(AppWindow{1, 1, "", ""}, std::vector<std::string>{""}));
}

// The terminals list leads to Ctrl+Shift+V and the primary list to Shift+Insert; a window in
// neither list is judged by the built-in classes, and an empty class falls back to Ctrl+V.
TEST(AutoPasteTarget, PasteKeysByTheWindowsClass) {
    std::vector<std::string> terminals{"MyTerm"};
    std::vector<std::string> primary{"oldterm"};
    struct Case {
        AppWindow window;
        PasteKeys keys;
    };
    const Case cases[] = {
        {AppWindow{1, 1, "XTerm", "xterm"}, PasteKeys::ShiftInsert},
        {AppWindow{1, 1, "UXTerm", "uxterm"}, PasteKeys::ShiftInsert},
        {AppWindow{1, 1, "URxvt", "urxvt"}, PasteKeys::ShiftInsert},
        {AppWindow{1, 1, "XTerm", "rxvt"}, PasteKeys::ShiftInsert},
        {AppWindow{1, 1, "st-256color", "st-256color"}, PasteKeys::CtrlShiftV},
        {AppWindow{1, 1, "Oldterm", "oldterm"}, PasteKeys::ShiftInsert},
        {AppWindow{1, 1, "kitty", "kitty"}, PasteKeys::CtrlShiftV},
        {AppWindow{1, 1, "myterm", "x"}, PasteKeys::CtrlShiftV},
        {kTarget, PasteKeys::CtrlV},
        {AppWindow{1, 1, "", ""}, PasteKeys::CtrlV},
    };
    for (const Case& c : cases) EXPECT_EQ(paste_keys(c.window, terminals, primary), c.keys) << c.window.wm_class;
}

// Debian's xterm binds no Ctrl+Shift+V: the clip goes on PRIMARY as well, and Shift+Insert
// pastes it; the clipboard keeps it for a paste by hand.
TEST(AutoPaste, StockXtermGetsTheClipOnPrimaryAndShiftInsert) {
    platform::fake::SteppedTime clock;
    platform::fake::FakeClipboardWriter clipboard;
    platform::fake::FakeWindowSystem windows;
    platform::fake::FakeKeyPoster keys;
    platform::fake::FakePasteAccess access{true};
    AutoPasteServices services{clipboard, windows, keys, access, clock, kOwnPid, {}};
    const AppWindow xterm{0x600005, 999, "XTerm", "xterm"};
    ClipContent clip{ClipItem{{{"public.utf8-plain-text", to_bytes("ls -l")}}}};
    ASSERT_TRUE(clipboard.write(clip));

    // Taken after the write above, so the count already includes this clip and the paste does not
    // mistake its own write for someone else's copy.
    std::optional<PendingPaste> pending = PendingPaste{xterm, clipboard.count, clock.monotonic()};
    clock.advance(100ms);
    windows.active = xterm;
    auto message = run_auto_paste(pending, services);
    EXPECT_FALSE(message) << message->en;
    EXPECT_EQ(keys.shift_inserts, 1);
    EXPECT_TRUE(keys.posts.empty()) << "no Ctrl+V chord as well";
    ASSERT_TRUE(clipboard.primary);
    EXPECT_EQ(*clipboard.primary, clip);
    // Taking PRIMARY must not count as a second clipboard write.
    EXPECT_EQ(clipboard.written.size(), 1u);

    // When PRIMARY cannot be taken, nothing is typed and the user hears why.
    clipboard.refuse = true;
    // A fresh start time and count with xterm still in front leave the refusal as the only reason
    // for the paste to fail.
    pending = PendingPaste{xterm, clipboard.count, clock.monotonic()};
    message = run_auto_paste(pending, services);
    ASSERT_TRUE(message);
    // Still the one from the first half.
    EXPECT_EQ(keys.shift_inserts, 1);
}

}  // namespace
}  // namespace quill::output
