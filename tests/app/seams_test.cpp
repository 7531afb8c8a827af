// The doubles other areas' tests drive: stepped time, scripted dialogs, desktop shortcuts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_hot_keys.h"
#include "platform/fake/stepped_time.h"

namespace quill::platform::fake {
namespace {

using namespace std::chrono_literals;

TEST(SteppedTime, FiresEachTimerAtItsDueInstantsInOrder) {
    SteppedTime time;
    auto start = time.monotonic();
    std::vector<std::pair<char, std::chrono::milliseconds>> fired;
    auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(time.monotonic() - start); };
    // The returned handles are kept because dropping one stops its timer.
    auto fast = time.start_repeating(100ms, 15ms, [&] { fired.emplace_back('t', elapsed()); });
    auto slow = time.start_repeating(250ms, 0ms, [&] { fired.emplace_back('r', elapsed()); });
    time.advance(300ms);
    // One step of 300 ms fires the timers in the order they fall due, 100, 200, 250 and 300, and
    // the clock shows each due instant inside the callback rather than the end of the step. A
    // timer due exactly at the end still fires.
    EXPECT_EQ(fired, (std::vector<std::pair<char, std::chrono::milliseconds>>{
                         {'t', 100ms}, {'t', 200ms}, {'r', 250ms}, {'t', 300ms}}));
    EXPECT_EQ(elapsed(), 300ms);
}

TEST(SteppedTime, ATimerDroppedInsideItsOwnFiringStopsAndOthersStartFromNow) {
    SteppedTime time;
    std::unique_ptr<Timer> tick;
    std::unique_ptr<Timer> later;
    int ticks = 0;
    int laters = 0;
    tick = time.start_repeating(100ms, 0ms, [&] {
        ++ticks;
        // Destroys the timer whose callback is running, and the callback goes on using its
        // captures afterwards, so the double must keep the callable alive until it returns.
        tick.reset();
        // Started at 100 ms, so it falls due at 1100. The step to 1050 does not reach it and the
        // next one, to 1150, does. Counted from the end of the first step, it would fall due only
        // at 2050.
        later = time.start_repeating(1000ms, 0ms, [&] { ++laters; });
    });
    time.advance(1050ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(laters, 0);
    time.advance(100ms);
    EXPECT_EQ(laters, 1);
    EXPECT_EQ(time.running(), 1u);
    later.reset();
    EXPECT_EQ(time.running(), 0u);
}

TEST(FakeDialogs, AnswersFromTheScriptAndCancelsWhatWasNotScripted) {
    FakeDialogs dialogs;
    Alert alert{"Delete?", "", {"Cancel", "Delete"}, AlertStyle::Warning, 0, 0};
    dialogs.set_next_answer(1);
    EXPECT_EQ(dialogs.alert(alert), 1);
    // The scripted answer was used up by the first alert. This one gets 0, the index of "Cancel",
    // and is counted as unexpected.
    EXPECT_EQ(dialogs.alert(alert), 0);
    EXPECT_EQ(dialogs.unexpected, 1);
    dialogs.set_next_text("Work");
    EXPECT_EQ(dialogs.enter_text({"Name", "", "", "Save", "Cancel"}), std::optional<std::string>("Work"));
    EXPECT_EQ(dialogs.enter_text({"Name", "", "", "Save", "Cancel"}), std::nullopt);
    EXPECT_EQ(dialogs.choose_folder({}), std::nullopt);
    // Scripted or not, each request is recorded: two alerts, two text prompts and one folder
    // choice.
    EXPECT_EQ(dialogs.shown.size(), 5u);
    EXPECT_EQ(dialogs.alerts().size(), 2u);
}

TEST(FakeHotKeys, ACombinationHeldElsewhereIsRefusedUntilReleased) {
    FakeHotKeyDesktop desktop;
    HotKeyCombo combo{false, false, true, true, 'v'};
    // Plays another program holding the shortcut, so registering must fail until the release
    // below.
    desktop.take(combo);
    auto service = desktop.factory()();
    ASSERT_TRUE(service);
    EXPECT_FALSE((*service)->register_combo(combo));
    desktop.release(combo);
    auto id = (*service)->register_combo(combo);
    ASSERT_TRUE(id);
    std::vector<HotKeyPress> presses;
    (*service)->set_press_handler([&](const HotKeyPress& press) { presses.push_back(press); });
    EXPECT_TRUE(desktop.press(combo));
    // One press on the desktop reaches the handler twice, first as key down and then as key up.
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_TRUE(presses[0].pressed);
    EXPECT_FALSE(presses[1].pressed);
    (*service)->unregister(*id);
    EXPECT_FALSE(desktop.press(combo));
}

}  // namespace
}  // namespace quill::platform::fake
