/*
 * Drives the event pump and the dispatcher with recording handlers and checks which codes arrive,
 * in which order and at which area. The pump tests post from inside a running handler, so they
 * cover queueing, merging of ticks and stopping. The dispatcher tests claim codes for areas, then
 * ask for conflicts, dispatch or remove an area. The last tests hold the application's real claims
 * and code helpers to the same rules, so a new action code without an area or a name fails here.
 */
#include "app/event_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "app/claims.h"
#include "app/dispatcher.h"

namespace quill::app {
namespace {

// Records the codes it handles; a step may post more events, as a modal loop would.
class Recorder final : public EventHandler {
public:
    void handle(const ControllerEvent& event) override {
        // Recorded before the step runs, so a step already finds its own code in the list.
        handled.push_back(event.code);
        ++depth;
        // Stays at 1 as long as the pump never calls the handler again from within a running step.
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
        // The event being handled no longer counts as waiting: only 25 and 26 do.
        EXPECT_EQ(pump.waiting(), 2u);
        EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{4}));
    };
    pump.post(ControllerEvent::action(4));
    // The outer post returns only after the queue is drained, so the result can be checked without
    // any waiting.
    EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{4, 25, 26}));
    EXPECT_EQ(recorder.max_depth, 1);
    EXPECT_FALSE(pump.draining());
    EXPECT_EQ(pump.waiting(), 0u);
}

TEST(EventPump, TicksPostedWhileAModalDialogRunsAreMergedAndKeepTheirPlace) {
    Recorder recorder;
    EventPump pump(recorder);
    // The dialog of action 4 stays open through many timer callbacks.
    recorder.steps[4] = [&] {
        for (int i = 0; i < 50; ++i) {
            pump.post(ControllerEvent::action(action::kTick));
            pump.post(ControllerEvent::action(action::kGuideTick));
        }
        pump.post(ControllerEvent::action(action::kListMore));
        pump.post(ControllerEvent::action(action::kTick));
        pump.post(ControllerEvent::action(action::kListMore));
        // The 100 timer posts shrink to one kTick and one kGuideTick. The late kTick merges into
        // the one already waiting, while both kListMore stay: 1 + 1 + 2 = 4.
        EXPECT_EQ(pump.waiting(), 4u);
    };
    pump.post(ControllerEvent::action(4));
    EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{4, action::kTick, action::kGuideTick, action::kListMore,
                                                          action::kListMore}));
    // Once the queue has run, the next tick is handled again.
    pump.post(ControllerEvent::action(action::kTick));
    // The last code before this post was kListMore, so a tick at the back proves that merging
    // looks at waiting events, not at handled ones.
    EXPECT_EQ(recorder.handled.back(), action::kTick);
}

TEST(EventPump, AStopEventEndsTheDrainingAndTheRestWaitsForTheNextPost) {
    Recorder recorder;
    EventPump pump(recorder);
    recorder.steps[1] = [&] {
        pump.post(ControllerEvent::stop());
        pump.post(ControllerEvent::action(2));
    };
    pump.post(ControllerEvent::action(1));
    EXPECT_EQ(recorder.handled, (std::vector<ActionCode>{1}));
    // The stop event itself is used up; what waits is action 2, posted behind it.
    EXPECT_EQ(pump.waiting(), 1u);
    pump.post(ControllerEvent::action(3));
    // Action 3 queues behind the leftover 2, so one post delivers both, oldest first.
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
    // A pump that called the handler directly would give the same order 1, 2, 3, 4 but reach depth
    // 4. Only this check tells the two apart.
    EXPECT_EQ(recorder.max_depth, 1);
}

class Counting final : public ActionHandler {
public:
    Result<> perform(ActionCode code) override {
        codes.push_back(code);
        // One code fails on purpose, after being recorded, so a test can see whether an area's
        // error reaches the caller of dispatch.
        if (code == 13) return fail(Error::plain("busy"));
        return {};
    }
    std::vector<ActionCode> codes;
};

TEST(Dispatcher, RoutesEachCodeToTheAreaThatClaimedIt) {
    Counting shell;
    Counting panel;
    Dispatcher dispatcher;
    const ActionCode shell_codes[] = {action::kOpenHistory};
    const ActionCode panel_codes[] = {action::kRecognizeText};
    const CodeFamily panel_families[] = {action::kQuickPicks, action::kCardClicks};
    dispatcher.claim({"the shell", shell_codes}, shell);
    dispatcher.claim({"the panel", panel_codes, panel_families}, panel);

    // Codes 109, 0 and 39 belong to no area: dispatch still succeeds and neither handler sees
    // them. The quick picks take in 100 and 108 but end before 109.
    for (ActionCode code : {ActionCode{1}, ActionCode{100}, ActionCode{108}, card_tag(0), card_tag(41), ActionCode{109},
                            ActionCode{0}, ActionCode{39}})
        EXPECT_TRUE(dispatcher.dispatch(code).has_value()) << code;
    EXPECT_EQ(shell.codes, (std::vector<ActionCode>{1}));
    // Card tags count down from -1, so card 0 arrives as -1 and card 41 as -42.
    EXPECT_EQ(panel.codes, (std::vector<ActionCode>{100, 108, -1, -42}));
    EXPECT_FALSE(dispatcher.dispatch(action::kRecognizeText).has_value());
}

TEST(Dispatcher, NamesWhatStandsInAClaimsWayAndForgetsARemovedArea) {
    Counting first;
    Counting second;
    Dispatcher dispatcher;
    const CodeFamily rows[] = {action::kSpaceRows};
    dispatcher.claim({"the sidebar", {}, rows}, first);

    const ActionCode row_seven[] = {space_row(7)};
    // Asking for a conflict claims nothing, so the same dispatcher can be asked again and again.
    // Here a single code, 10007, collides with a whole family.
    EXPECT_EQ(dispatcher.conflict({"the menu", row_seven}),
              "the menu claims code 10007, but the sidebar holds the sidebar rows");
    // The first code lies above the last, so the range is empty and is reported rather than
    // accepted silently.
    const CodeFamily empty[] = {{"nothing", 5, 4}};
    EXPECT_EQ(dispatcher.conflict({"the menu", {}, empty}), "the menu claims nothing, which holds no code");
    // A claim is also checked against itself, not just against what other areas hold.
    const ActionCode twice[] = {action::kCopy, action::kPaste, action::kCopy};
    EXPECT_EQ(dispatcher.conflict({"the menu", twice}), "the menu claims kCopy (8) twice (with kCopy (8))");

    const ActionCode pin_seven[] = {pin_item(7)};
    EXPECT_FALSE(dispatcher.conflict({"the menu", pin_seven}));
    dispatcher.claim({"the menu", pin_seven}, second);
    // Removal goes by the handler: the rows of the first area go, while the pin code held by the
    // second stays.
    dispatcher.remove(first);
    EXPECT_FALSE(dispatcher.handles(space_row(7)));
    EXPECT_TRUE(dispatcher.handles(pin_item(7)));
}

TEST(DispatcherDeathTest, AnOverlappingClaimStopsTheStartNamingBothAreas) {
    Counting first;
    Counting second;
    Dispatcher dispatcher;
    const ActionCode mine[] = {action::kDeleteClip};
    dispatcher.claim({"the panel", mine}, first);
    // The claim runs in a child process that must die, and its error output is matched as a
    // regular expression, hence the escaped parentheses.
    EXPECT_DEATH(dispatcher.claim({"a new area", mine}, second),
                 "the action codes overlap: a new area claims kDeleteClip \\(12\\), but the panel holds kDeleteClip");
}

// The areas of the application as they claim their codes at start.
TEST(Claims, EveryNamedCodeHasExactlyOneAreaAndNoAreasOverlap) {
    // One handler can stand in for all areas, because overlaps are found between claims, whoever
    // handles them.
    Counting area;
    Dispatcher dispatcher;
    for (const Claim& claim : {claims::kControllerClaim, claims::kPanelClaim, claims::kSettingsClaim, claims::kGuideClaim}) {
        // Each claim is compared with those taken before it, so the loop covers every pair.
        EXPECT_EQ(dispatcher.conflict(claim), std::nullopt);
        dispatcher.claim(claim, area);
    }
    for (ActionCode code : named_actions()) EXPECT_TRUE(dispatcher.handles(code)) << action_name(code) << " has no area";
    for (ActionCode code : {card_tag(0), action::kFirstTypeChip, action::kLastQuickPick, space_row(0), pin_item(3)})
        EXPECT_TRUE(dispatcher.handles(code)) << code;
    // The stand-ins of missing windows are only claimed where the window did not claim its codes.
    EXPECT_TRUE(dispatcher.conflict(claims::kMissingSettingsClaim));
    EXPECT_TRUE(dispatcher.conflict(claims::kMissingGuideClaim));
}

TEST(ActionCodes, EveryNamedCodeHasItsConstantsName) {
    std::vector<ActionCode> seen;
    for (ActionCode code : named_actions()) {
        EXPECT_FALSE(action_name(code).empty()) << code;
        // Only the codes visited so far are in the list, so a count above zero means a code is
        // listed twice.
        EXPECT_EQ(std::ranges::count(seen, code), 0) << action_name(code);
        seen.push_back(code);
    }
    EXPECT_EQ(action_name(action::kDeleteClip), "kDeleteClip");
    // A code without a constant of its own gets an empty name, not an error.
    EXPECT_EQ(action_name(space_row(3)), "");
}

TEST(ActionCodes, CardTagsSpaceRowsAndPinItemsRoundTrip) {
    for (std::int64_t index : {0, 1, 8, 99'999}) {
        EXPECT_TRUE(is_card_click(card_tag(index)));
        EXPECT_EQ(card_index(card_tag(index)), index);
    }
    // Counting starts at -1, which keeps the first card apart from code 0.
    EXPECT_EQ(card_tag(0), -1);
    EXPECT_TRUE(is_space_row(space_row(0)));
    EXPECT_EQ(space_of_row(space_row(12)), 12);
    EXPECT_FALSE(is_space_row(pin_item(1)));
    EXPECT_TRUE(is_pin_item(pin_item(3)));
    EXPECT_EQ(space_of_pin_item(pin_item(3)), 3);
    // Checks the edge of the row range: its last code must not be read as a pin item.
    EXPECT_FALSE(is_pin_item(action::kLastSpaceRow));
}

}  // namespace
}  // namespace quill::app
