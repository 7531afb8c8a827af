/*
 * Checks how queued controller events reach their handler and how action codes reach the area that
 * claimed them. A handler double records what the pump delivers and can post again from inside a
 * delivery, which shows whether handling is queued or nested. The dispatcher tests claim code
 * ranges for counting handlers, dispatch codes and compare what each handler saw. The last test
 * pins the arithmetic that packs an index into a code and gets it back.
 */
#include "app/event_pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "app/dispatcher.h"

namespace quill::app {
namespace {

// Records the codes it handles; a step may post more events, as a modal loop would.
class Recorder final : public EventHandler {
public:
    void handle(const ControllerEvent& event) override {
        // Recorded before the step runs, so a step can already see its own code in the list.
        handled.push_back(event.code);
        ++depth;
        // The peak stays at 1 as long as the pump never calls the handler from inside another
        // call; a nested delivery would raise it to 2.
        max_depth = std::max(max_depth, depth);
        if (auto step = steps.find(event.code); step != steps.end()) step->second();
        --depth;
    }
    std::vector<ActionCode> handled;
    std::map<ActionCode, std::function<void()>> steps;
    int depth = 0;
    int max_depth = 0;
};

TEST(EventPump, EventsPostedWhileAnActionRunsWaitForTheOuterPump) {
    Recorder recorder;
    EventPump pump(recorder);
    // Action 4 runs a "modal loop" that delivers two callbacks before it returns.
    recorder.steps[4] = [&] {
        pump.post(ControllerEvent::action(25));
        pump.post(ControllerEvent::action(26));
        EXPECT_EQ(pump.waiting(), 2u);
        EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{4}));
    };
    pump.post(ControllerEvent::action(4));
    EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{4, 25, 26}));
    EXPECT_EQ(recorder.max_depth, 1);
    EXPECT_FALSE(pump.draining());
    EXPECT_EQ(pump.waiting(), 0u);
}

TEST(EventPump, AStopEventEndsTheDrainingAndTheRestWaitsForTheNextPost) {
    Recorder recorder;
    EventPump pump(recorder);
    recorder.steps[1] = [&] {
        // The stop is queued behind the running action 1. Once that returns, the stop is consumed
        // and ends the draining, leaving action 2 as the one waiting event. The later post of 3
        // then delivers 2 first.
        pump.post(ControllerEvent::stop());
        pump.post(ControllerEvent::action(2));
    };
    pump.post(ControllerEvent::action(1));
    EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{1}));
    EXPECT_EQ(pump.waiting(), 1u);
    pump.post(ControllerEvent::action(3));
    EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{1, 2, 3}));
}

TEST(EventPump, NestedPostsFromDeepInsideKeepTheirOrder) {
    Recorder recorder;
    EventPump pump(recorder);
    recorder.steps[1] = [&] { pump.post(ControllerEvent::action(2)); };
    recorder.steps[2] = [&] { pump.post(ControllerEvent::action(3)); };
    recorder.steps[3] = [&] { pump.post(ControllerEvent::action(4)); };
    pump.post(ControllerEvent::action(1));
    EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{1, 2, 3, 4}));
    EXPECT_EQ(recorder.max_depth, 1);
}

class Counting final : public ActionHandler {
public:
    Result<> perform(ActionCode code) override {
        codes.push_back(code);
        // A failure for one code shows that a handler's error travels back through the dispatcher.
        if (code == 13) return fail(Error::plain("busy"));
        return {};
    }
    std::vector<ActionCode> codes;
};

TEST(Dispatcher, RoutesEachCodeToTheAreaThatClaimedItsRange) {
    Counting shell;
    Counting panel;
    Dispatcher dispatcher;
    ASSERT_TRUE(dispatcher.add(ActionRange::one(action::kOpenHistory), shell));
    ASSERT_TRUE(dispatcher.add({action::kFirstQuickPick, action::kLastQuickPick}, panel));
    // Card tags are negative: index 0 gives -1 and index 41 gives -42, so this range takes them in
    // and leaves 0 out.
    ASSERT_TRUE(dispatcher.add({std::numeric_limits<ActionCode>::min(), -1}, panel));
    ASSERT_TRUE(dispatcher.add(ActionRange::one(action::kRecognizeText), panel));

    // 109, 0 and 39 lie outside the claimed ranges. Dispatching them still succeeds, and neither
    // handler records them.
    for (ActionCode code : {ActionCode{1}, ActionCode{100}, ActionCode{108}, card_tag(0), card_tag(41), ActionCode{109},
                            ActionCode{0}, ActionCode{39}})
        EXPECT_TRUE(dispatcher.dispatch(code).has_value()) << code;
    EXPECT_EQ(shell.codes, (std::vector<ActionCode>{1}));
    EXPECT_EQ(panel.codes, (std::vector<ActionCode>{100, 108, -1, -42}));
    EXPECT_FALSE(dispatcher.dispatch(action::kRecognizeText).has_value());
}

TEST(Dispatcher, RefusesOverlappingAndEmptyRangesAndForgetsARemovedArea) {
    Counting first;
    Counting second;
    Dispatcher dispatcher;
    ASSERT_TRUE(dispatcher.add({action::kHistoryRow, action::kLastSpaceRow}, first));
    // Row 7 lies inside the range already claimed, so a second owner is refused; {5, 4} is refused
    // because its end comes before its start.
    EXPECT_FALSE(dispatcher.add(ActionRange::one(space_row(7)), second));
    EXPECT_FALSE(dispatcher.add({5, 4}, second));
    EXPECT_TRUE(dispatcher.add(ActionRange::one(pin_item(7)), second));
    dispatcher.remove(first);
    EXPECT_FALSE(dispatcher.handles(space_row(7)));
    EXPECT_TRUE(dispatcher.handles(pin_item(7)));
}

TEST(ActionCodes, CardTagsSpaceRowsAndPinItemsRoundTrip) {
    for (std::int64_t index : {0, 1, 8, 99'999}) {
        EXPECT_TRUE(is_card_click(card_tag(index)));
        EXPECT_EQ(card_index(card_tag(index)), index);
    }
    EXPECT_EQ(card_tag(0), -1);
    EXPECT_TRUE(is_space_row(space_row(0)));
    EXPECT_EQ(space_of_row(space_row(12)), 12);
    EXPECT_FALSE(is_space_row(pin_item(1)));
    EXPECT_TRUE(is_pin_item(pin_item(3)));
    EXPECT_EQ(space_of_pin_item(pin_item(3)), 3);
    EXPECT_FALSE(is_pin_item(action::kLastSpaceRow));
}

}  // namespace
}  // namespace quill::app
