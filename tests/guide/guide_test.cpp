/*
 * Checks the logic of the getting-started guide without a window. guide_state() picks a state from
 * copy-only mode, the permission to paste and a stored progress number, and guide_look() turns
 * that state into texts. GuideSession joins both to the history store: advance() does what the
 * main button asks for, tick() looks for news while waiting, and finish() stores how the guide
 * ended. Permission, probes and clock are fakes, so time moves only when a test advances it, and
 * the session notices at its next tick().
 */
#include <gtest/gtest.h>

#include "guide/guide.h"
#include "guide/guide_texts.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/fake_paste_probe.h"
#include "store/history_fixture.h"
#include "store/state.h"
#include "platform/fake/stepped_time.h"

namespace quill::guide {
namespace {

using platform::PasteProbe;

// The first three fields follow the parameters of guide_state(), the last is the expected result.
// Cases are filled in by position, so swapping the two bools would still compile.
struct StateCase {
    bool copy_only;
    bool may_post;
    int progress;
    GuideState state;
};

class GuideStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(GuideStates, FirstConditionThatHoldsWins) {
    const StateCase& c = GetParam();
    EXPECT_EQ(guide_state(c.copy_only, c.may_post, c.progress), c.state);
}

// The first row meets three conditions at once, and copy-only wins. The second has stored progress
// 4, which alone would mean Requested, but the permission comes first. With neither of them the
// number decides: 1 and 4 give Requested, while 0, 2 and 3 give NotRequested.
INSTANTIATE_TEST_SUITE_P(Guide, GuideStates,
                         ::testing::Values(StateCase{true, true, 1, GuideState::CopyOnly},
                                           StateCase{false, true, 4, GuideState::Granted},
                                           StateCase{false, false, 1, GuideState::Requested},
                                           StateCase{false, false, 4, GuideState::Requested},
                                           StateCase{false, false, 0, GuideState::NotRequested},
                                           StateCase{false, false, 2, GuideState::NotRequested},
                                           StateCase{false, false, 3, GuideState::NotRequested}));

TEST(GuideLook, TextsByState) {
    // Set here and not taken for granted, because the language belongs to the process and another
    // test may have changed it.
    set_language(Language::English);
    GuideLook granted = guide_look(GuideState::Granted, "Shift+Super+V", false);
    EXPECT_EQ(granted.heading, "Auto-paste is allowed");
    EXPECT_EQ(granted.main_button, "Done");
    EXPECT_FALSE(granted.set_up_later);
    EXPECT_EQ(granted.steps,
              "1. Copy text or a photo with Ctrl+C.\n2. Place the cursor in a text field and press Shift+Super+V.\n"
              "3. Select a clip and press Return or double-click the card.\n\n"
              "Type to search. Use the arrow keys to select a clip and Esc to close history.");

    // Without a shortcut to name, step 2 sends the user to the menu. Copy-only mode changes step 3
    // as well: Return only copies, and Ctrl+V is left to the user.
    GuideLook copy_only = guide_look(GuideState::CopyOnly, std::nullopt, false);
    EXPECT_EQ(copy_only.heading, "Copy-only mode is on");
    EXPECT_EQ(copy_only.steps,
              "1. Copy text or a photo with Ctrl+C.\n2. Place the cursor in a text field and choose Open History from "
              "the Quillstack menu.\n3. Select a clip and press Return, then Ctrl+V in the text field.\n\n"
              "Type to search. Use the arrow keys to select a clip and Esc to close history.");

    GuideLook waiting = guide_look(GuideState::NotRequested, "F5", false);
    EXPECT_TRUE(waiting.set_up_later);
    EXPECT_EQ(waiting.main_button, "Check Auto-Paste");
    EXPECT_NE(waiting.steps.find("Until access is granted, Return copies the clip."), std::string::npos);
    EXPECT_EQ(guide_look(GuideState::Requested, "F5", false).main_button, "Check Again");
    EXPECT_TRUE(guide_look(GuideState::Requested, "F5", false).set_up_later);

    // With the last argument true, the granted look announces that access has just arrived and
    // that the guide will close.
    EXPECT_EQ(guide_look(GuideState::Granted, "F5", true).explanation,
              "Access granted. Return to a text field and open history. This guide will close automatically.");
}

TEST(GuideLook, UkrainianSteps) {
    set_language(Language::Ukrainian);
    GuideLook look = guide_look(GuideState::Granted, "Ctrl+Alt+F5", false);
    EXPECT_EQ(look.steps,
              "1. Скопіюйте текст або фото через Ctrl+C.\n2. Поставте курсор у потрібне поле й натисніть Ctrl+Alt+F5.\n"
              "3. Виберіть картку та натисніть Return або двічі клацніть картку.\n\n"
              "Для пошуку введіть частину тексту. Стрілки змінюють вибір, Esc закриває історію.");
    // Only EXPECT checks stand between the two language switches, so a failed one still gets here
    // and later tests see English.
    set_language(Language::English);
}

// The session works on the fixture's own fakes: a test can change paste or probes after open() and
// the session sees it. The fakes are members and the session is a local of the test, so the
// session goes first.
class GuideRun : public test::HistoryTest {
protected:
    std::unique_ptr<GuideSession> open(bool copy_only = false) {
        auto session = GuideSession::open({history(), paste, probes, clock}, copy_only);
        EXPECT_TRUE(session) << session.error().chain();
        return std::move(*session);
    }
    // Reads the store afresh at each call, so the checks see what was really written and not what
    // the session remembers.
    int progress() { return store::read_guide_progress(history()).value(); }

    // Starts without the permission; a test that needs it sets allowed.
    platform::fake::FakePasteAccess paste{false};
    platform::fake::FakePasteProbes probes;
    platform::fake::SteppedTime clock;
};

TEST_F(GuideRun, WithXTestTheGuideIsAboutTheFirstPaste) {
    paste.allowed = true;
    auto guide = open();
    EXPECT_EQ(guide->state(), GuideState::Granted);
    EXPECT_FALSE(guide->wants_timer());
    EXPECT_EQ(guide->advance(false).value(), GuideEffect::Close);
    ASSERT_TRUE(guide->finish(false));
    // The same finish(false) stores different numbers in these tests: what counts is the state the
    // guide had reached, here the granted one.
    EXPECT_EQ(progress(), progress::kAvailable);
}

TEST_F(GuideRun, ClosedEarlyStoresTwo) {
    auto guide = open();
    EXPECT_EQ(guide->state(), GuideState::NotRequested);
    EXPECT_TRUE(guide->wants_timer());
    ASSERT_TRUE(guide->finish(false));
    EXPECT_EQ(progress(), progress::kClosedEarly);
    // Opening alone must not probe; that takes a press of the main button or the passing of time.
    EXPECT_EQ(probes.started, 0);
}

TEST_F(GuideRun, ClosedAtThePermissionStepStoresFour) {
    auto guide = open();
    ASSERT_TRUE(guide->advance(false));
    EXPECT_EQ(progress(), progress::kRequested);
    EXPECT_EQ(guide->state(), GuideState::Requested);
    ASSERT_TRUE(guide->finish(false));
    EXPECT_EQ(progress(), progress::kClosedAtPermission);
    // advance() had started a probe, and finishing the guide must not leave it running.
    EXPECT_EQ(probes.running, 0);
}

TEST_F(GuideRun, CopyOnlyClosesAtOnce) {
    auto guide = open(true);
    EXPECT_EQ(guide->state(), GuideState::CopyOnly);
    EXPECT_EQ(guide->advance(true).value(), GuideEffect::Close);
    ASSERT_TRUE(guide->finish(true));
    // The permission was never asked for, so this is stored like any early close.
    EXPECT_EQ(progress(), progress::kClosedEarly);
}

// The wait is fixed when a probe starts, from the second argument of that tick, and not by the
// ticks that follow. The second probe starts at 6 s on a tick with false, so the third is due at
// 36 s. The ticks at 35 s and 36 s pass true, yet the wait stays 30 s and does not shrink to 6 s.
TEST_F(GuideRun, RequestingProbesAtOnceThenOnSchedule) {
    auto guide = open();
    ASSERT_TRUE(guide->advance(false));
    EXPECT_EQ(probes.started, 1);
    EXPECT_EQ(probes.running, 1);
    probes.answer = PasteProbe::State::Denied;
    EXPECT_EQ(guide->tick(false, true).value(), GuideEffect::None);
    EXPECT_EQ(probes.running, 0) << "a denied probe is forgotten";

    // This application in front: the next probe 6 s after the last.
    clock.advance(std::chrono::milliseconds(5900));
    ASSERT_TRUE(guide->tick(false, false));
    EXPECT_EQ(probes.started, 1);
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(guide->tick(false, false));
    EXPECT_EQ(probes.started, 2);
    // Started while something else was in front: the following one waits 30 s.
    clock.advance(std::chrono::seconds(29));
    ASSERT_TRUE(guide->tick(false, true));
    EXPECT_EQ(probes.started, 2);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(guide->tick(false, true));
    EXPECT_EQ(probes.started, 3);
}

TEST_F(GuideRun, AGrantSeenByTheProbeRelaunchesOnce) {
    // Stored before opening, so the guide resumes at the permission step although advance() was
    // never called.
    store::write_guide_progress(history(), progress::kRequested).value();
    auto guide = open();
    EXPECT_EQ(guide->state(), GuideState::Requested);
    EXPECT_TRUE(guide->on_permission_step());
    ASSERT_TRUE(guide->tick(false, true));
    EXPECT_EQ(probes.started, 0) << "the first probe comes 3 s after opening";
    clock.advance(kFirstProbeDelay);
    probes.answer = PasteProbe::State::Granted;
    // The probe is started and its answer read within this one tick. paste.allowed is still false:
    // the probe sees the grant while this process does not, so the result is a relaunch and not
    // the granted state.
    EXPECT_EQ(guide->tick(false, true).value(), GuideEffect::Relaunch);
    // A minute is longer than either wait between probes, so the silence comes from the relaunch
    // and not from the schedule.
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(guide->tick(false, true).value(), GuideEffect::None) << "a relaunch is already under way";
    EXPECT_EQ(probes.started, 1);
}

TEST_F(GuideRun, AProbeThatHangsIsKilledAtItsDeadline) {
    auto guide = open();
    ASSERT_TRUE(guide->advance(false));
    // The probe gets 3000 ms from its start. At 2999 it still runs, and the deadline itself
    // already counts as passed.
    clock.advance(std::chrono::milliseconds(2999));
    ASSERT_TRUE(guide->tick(false, true));
    EXPECT_EQ(probes.running, 1);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(guide->tick(false, true));
    EXPECT_EQ(probes.running, 0);
}

TEST_F(GuideRun, APermissionThatAppearsWhileWaitingIsStoredAndShown) {
    auto guide = open();
    ASSERT_TRUE(guide->advance(false));
    // This time the process itself gains the permission, so no relaunch is needed: the session
    // stores it, ends the running probe and stops asking for a timer.
    paste.allowed = true;
    EXPECT_EQ(guide->tick(false, true).value(), GuideEffect::None);
    EXPECT_TRUE(guide->access_granted());
    EXPECT_EQ(guide->state(), GuideState::Granted);
    EXPECT_FALSE(guide->wants_timer());
    EXPECT_EQ(progress(), progress::kAvailable);
    EXPECT_EQ(probes.running, 0);
}

TEST_F(GuideRun, AnUnreadableProgressIsTheActionsError) {
    // Without its table the progress cannot be read, and open() must fail and not begin as if
    // nothing had been stored.
    ASSERT_TRUE(history().exec("DROP TABLE onboarding"));
    EXPECT_FALSE(GuideSession::open({history(), paste, probes, clock}, false));
}

// GNOME and KDE on Wayland: the desktop portal's dialog stands for the permission.
TEST(GuideLook, TheDesktopsConsent) {
    using platform::PasteConsent;
    set_language(Language::English);
    // The second value of DesktopConsent tells whether the portal keeps the answer: true promises
    // one approval, false one in each session.
    GuideLook once = guide_look(GuideState::NotRequested, "F5", false, DesktopConsent{PasteConsent::NotAsked, true});
    EXPECT_EQ(once.heading, texts::kConsentHeading.en);
    EXPECT_EQ(once.explanation, texts::kConsentApprovalOnce.en);
    EXPECT_EQ(once.main_button, texts::kAllowAutoPaste.en);
    EXPECT_TRUE(once.set_up_later);
    // Debian 12's portal cannot keep the answer: the guide says it asks each session.
    GuideLook each = guide_look(GuideState::NotRequested, "F5", false, DesktopConsent{PasteConsent::NotAsked, false});
    EXPECT_EQ(each.explanation, texts::kConsentApprovalEachSession.en);
    // A refusal is explained first, and the usual approval text follows as a second paragraph.
    GuideLook refused = guide_look(GuideState::Requested, "F5", false, DesktopConsent{PasteConsent::Refused, false});
    EXPECT_EQ(refused.explanation,
              std::string(texts::kConsentRefused.en) + "\n\n" + std::string(texts::kConsentApprovalEachSession.en));
    EXPECT_EQ(refused.main_button, texts::kCheckAgain.en);
    GuideLook silent = guide_look(GuideState::Requested, "F5", false, DesktopConsent{PasteConsent::NoAnswer, true});
    EXPECT_TRUE(silent.explanation.starts_with(texts::kConsentNoAnswer.en));
    // With no way to ask, the texts about approval are dropped altogether, even though the second
    // value is true.
    GuideLook none = guide_look(GuideState::NotRequested, "F5", false, DesktopConsent{PasteConsent::Unavailable, true});
    EXPECT_EQ(none.heading, texts::kNoWayHeading.en);
    EXPECT_EQ(none.explanation, texts::kNoWayExplanation.en);
    // Granted, the look is the one every desktop gets.
    GuideLook granted = guide_look(GuideState::Granted, "F5", false, DesktopConsent{PasteConsent::Granted, true});
    EXPECT_EQ(granted.heading, texts::kGrantedHeading.en);
    set_language(Language::Ukrainian);
    EXPECT_EQ(guide_look(GuideState::NotRequested, "F5", false, DesktopConsent{PasteConsent::NotAsked, false}).explanation,
              texts::kConsentApprovalEachSession.uk);
    set_language(Language::English);
}

TEST_F(GuideRun, AllowAutoPasteAsksTheDesktopAndNoProbeRuns) {
    using platform::PasteConsent;
    // Giving the fake a consent state moves the session from probes to the desktop's dialog.
    paste.asked = PasteConsent::NotAsked;
    auto guide = open();
    EXPECT_EQ(guide->state(), GuideState::NotRequested);
    ASSERT_TRUE(guide->consent());
    EXPECT_EQ(guide->advance(false).value(), GuideEffect::None);
    EXPECT_EQ(paste.asks, 1);
    EXPECT_EQ(guide->consent()->state, PasteConsent::Asking);
    // Stored as soon as the question is asked, before any answer, so a guide closed now is known
    // to have asked.
    EXPECT_EQ(progress(), progress::kRequested);
    // Longer than both the 6 s and the 30 s wait, so a count of zero shows that the probe schedule
    // is off.
    clock.advance(std::chrono::seconds(40));
    EXPECT_EQ(guide->tick(false, true).value(), GuideEffect::None);
    EXPECT_EQ(probes.started, 0);

    // Refused: Check Again asks again; the yes is seen at the next tick.
    paste.asked = PasteConsent::Refused;
    EXPECT_EQ(guide->advance(false).value(), GuideEffect::None);
    EXPECT_EQ(paste.asks, 2);
    paste.asked = PasteConsent::Granted;
    EXPECT_EQ(guide->tick(false, true).value(), GuideEffect::None);
    // Consent takes effect in the running process: the guide goes straight to the granted state,
    // with no relaunch.
    EXPECT_TRUE(guide->access_granted());
    EXPECT_EQ(progress(), progress::kAvailable);
    EXPECT_EQ(probes.started, 0);
}

}  // namespace
}  // namespace quill::guide
