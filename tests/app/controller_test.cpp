/*
 * Drives a real Controller with posted actions and events and checks what the doubles around it
 * recorded. A test first prepares the stored data and the doubles, then calls make(), which loads
 * the preferences and builds the controller, and then posts actions and moves the test clock by
 * hand. The order matters: what the controller reads when it is made or launched has to be in
 * place before that step. The tray menu and the hint line are also checked directly through the
 * functions that build them.
 */
#include "app/controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/fake/fake_windows.h"
#include "app/hint_line.h"
#include "app/linux_texts.h"
#include "controller_doubles.h"
#include "store/clip_rows.h"
#include "store/database.h"
#include "store/limits.h"
#include "store/records.h"
#include "store/state.h"

namespace quill::app {
namespace {

using namespace std::chrono_literals;

// The default binding must translate to a key combination, since the result is dereferenced before
// any test runs.
const platform::HotKeyCombo kDefaultCombo = *hot_key_combo(shortcut::kDefaultBinding);

// A controller on a fresh history, with every window and desktop service a double.
class ControllerTest : public ::testing::Test, protected test::ControllerDoubles {
protected:
    // The tests compare English texts and one of them switches to Ukrainian, so the language is
    // set again before each test.
    void SetUp() override { set_language(Language::English); }

    // Builds the controller from whatever the history folder holds at this moment. The preferences
    // are read before the history is moved into the start data, and the windows are attached only
    // once the controller exists. A test that posts kLaunch does so itself, so one that leaves it
    // out sees the controller as it is before the launch.
    Controller& make(bool login_item = false, bool resumed_after_grant = false) {
        auto history = store::open_history(dir.path());
        EXPECT_TRUE(history);
        auto preferences = store::load_preferences(*history);
        ControllerParts made = parts();
        // The slot is read when the controller asks for it, not copied here, so a test has to fill
        // updater_slot before that.
        made.set_up_updater = [this] { return updater_slot; };
        ControllerStart start{std::move(*history), *preferences};
        start.status_inbox = &inbox;
        start.login_item_launch = login_item;
        start.resumed_after_paste_grant = resumed_after_grant;
        controller = std::make_unique<Controller>(std::move(made), std::move(start));
        attach(*controller);
        return *controller;
    }

    // Writes through a history of its own that is closed on return, so it belongs before make(). A
    // failed ASSERT leaves only this helper; the test itself goes on.
    void set_guide_progress(int progress) {
        auto history = store::open_history(dir.path());
        ASSERT_TRUE(store::write_guide_progress(*history, progress));
    }

    // A commit from another connection, as the save worker makes one.
    void commit_elsewhere() {
        auto history = store::open_history(dir.path());
        test::insert_clip(*history, {.search = "copied elsewhere"});
    }

    // Timers are told apart by their interval alone, so these two counts mean something only while
    // the tick and the retry use different intervals.
    std::size_t ticks_running() { return time.running(kTickInterval); }
    std::size_t retries_running() { return time.running(kRetryInterval); }

    fake::FakeUpdater updater;
    UpdaterSlot updater_slot;
    // Declared last so that it is destroyed first, while the updater and the doubles it refers to
    // still exist.
    std::unique_ptr<Controller> controller;
};

// One stored state and what the launch should show for it. The name becomes part of the test's
// name, progress is the stored guide value, may_post says whether pasting is allowed, and
// copy_only is a saved preference.
struct LaunchCase {
    const char* name;
    int progress;
    bool may_post;
    bool copy_only;
    bool expect_panel;
    bool expect_guide;
};

class LaunchTest : public ControllerTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchTest, TheStoredGuideProgressChoosesWhatTheLaunchShows) {
    const LaunchCase& c = GetParam();
    set_guide_progress(c.progress);
    // The preference goes through the store, so the controller loads it as it would after a
    // restart. Saving has a commit step of its own, which has to succeed before make() reads the
    // preferences.
    if (c.copy_only) {
        auto history = store::open_history(dir.path());
        store::Preferences preferences;
        preferences.copy_only = true;
        auto saving = store::save_settings(*history, preferences, std::nullopt);
        ASSERT_TRUE(saving && saving->commit());
    }
    paste_access.allowed = c.may_post;
    make().post_action(action::kLaunch);
    EXPECT_EQ(panel.opened, c.expect_panel ? 1 : 0);
    EXPECT_EQ(guide.shown, c.expect_guide ? 1 : 0);
    EXPECT_EQ(import.offers, 1);
    EXPECT_TRUE(controller->shortcut().registered());
    ASSERT_EQ(tray.menus.size(), 1u);
}

// Progress 0 and 1 bring up the guide, while 2 and 4 open the panel even without the paste
// permission. Only 3 depends on more: it opens the panel when pasting is allowed or copy-only is
// set, and otherwise returns to the guide. The last two rows differ in copy_only alone and so pin
// down that exception.
INSTANTIATE_TEST_SUITE_P(Progress, LaunchTest,
                         ::testing::Values(LaunchCase{"fresh", 0, true, false, false, true},
                                           LaunchCase{"requested", 1, true, false, false, true},
                                           LaunchCase{"closed_early", 2, false, false, true, false},
                                           LaunchCase{"closed_at_permission", 4, false, false, true, false},
                                           LaunchCase{"pasting", 3, true, false, true, false},
                                           LaunchCase{"permission_gone", 3, false, false, false, true},
                                           LaunchCase{"permission_gone_copy_only", 3, false, true, true, false}),
                         [](const ::testing::TestParamInfo<LaunchCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique within the suite.
                             return std::string(param.param.name);
                         });

// The guide progress is left unset, which in an ordinary launch opens the guide, so the zero
// counts come from the login flag. The tick count is zero because no panel is open.
TEST_F(ControllerTest, ALoginLaunchRegistersTheShortcutAndBuildsTheMenuButShowsNothing) {
    make(/*login_item=*/true).post_action(action::kLaunch);
    EXPECT_EQ(panel.opened, 0);
    EXPECT_EQ(guide.shown, 0);
    EXPECT_EQ(import.offers, 0);
    EXPECT_TRUE(controller->shortcut().registered());
    EXPECT_EQ(tray.menus.size(), 1u);
    EXPECT_EQ(ticks_running(), 0u);
}

// The guide has to be shown as well as moved on, so both counters are checked.
TEST_F(ControllerTest, AResumeAfterThePasteGrantMovesTheGuideOn) {
    make(false, /*resumed_after_grant=*/true).post_action(action::kLaunch);
    EXPECT_EQ(guide.shown, 1);
    EXPECT_EQ(guide.continued_after_grant, 1);
}

// Progress 2 makes the launch choose the panel. The open panel therefore proves that the launch
// went on past the failed offer, and the alert proves that the error was not swallowed.
TEST_F(ControllerTest, AnImportOfferErrorIsShownAndTheLaunchGoesOn) {
    set_guide_progress(2);
    import.fail_offer = Error::plain("The Pasty folder is unavailable.");
    make().post_action(action::kLaunch);
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].informative, "The Pasty folder is unavailable.");
    EXPECT_EQ(panel.opened, 1);
}

TEST_F(ControllerTest, TheTrayMenuFollowsPauseAndTheUpdater) {
    struct Case {
        bool paused;
        int updater;  // 0 absent, 1 running, 2 failed to set up
        bool update;
        std::vector<ActionCode> tags;
        StatusIcon icon;
        std::string tooltip;
    };
    // These lists fix both the entries and their order, with 0 standing for a separator. The only
    // difference is tag 38 at index 4, which is why the title check below reads entries[4] and
    // does so only when there is an updater.
    const std::vector<ActionCode> without_updates{1, 17, 0, 4, 18, 16, 0, 19};
    const std::vector<ActionCode> with_updates{1, 17, 0, 4, 38, 18, 16, 0, 19};
    const Case cases[] = {
        {false, 0, false, without_updates, StatusIcon::Template, "Quillstack · clipboard history"},
        {true, 0, false, without_updates, StatusIcon::Paused, "Quillstack · recording paused"},
        {false, 2, false, with_updates, StatusIcon::Template, "Quillstack · clipboard history"},
        {true, 1, true, with_updates, StatusIcon::UpdateAvailable, "Quillstack · update available"},
    };
    // An updater that failed to set up still gets its menu entry, as the third case shows. In the
    // fourth case recording is paused and an update is waiting: the update wins the icon and the
    // tooltip, while the second entry still offers to resume.
    for (const Case& c : cases) {
        StatusMenuState state{display_binding_linux(shortcut::kDefaultBinding), c.paused, c.updater != 0, c.update};
        StatusMenu menu = build_status_menu(state);
        std::vector<ActionCode> tags;
        for (const auto& entry : menu.entries) tags.push_back(entry.separator ? 0 : entry.tag);
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(menu.icon, c.icon);
        EXPECT_EQ(menu.tooltip, c.tooltip);
        EXPECT_EQ(menu.entries[0].title, "Open History    Shift+Super+V");
        EXPECT_EQ(menu.entries[1].title, c.paused ? "Resume Recording" : "Pause Recording");
        if (c.updater != 0) {
            EXPECT_EQ(menu.entries[4].title, c.update ? "Update Available…" : "Check for Updates…");
        }
    }
    // The switch comes after the loop because the cases above expect English titles.
    set_language(Language::Ukrainian);
    StatusMenu ukrainian = build_status_menu({"Shift+Super+V", true, false, false});
    EXPECT_EQ(ukrainian.entries[1].title, "Відновити запис історії");
    EXPECT_EQ(ukrainian.entries.back().title, "Завершити Quillstack");
}

// Progress 2 opens the panel at launch, so the paused hint has a status line to appear in. The
// preference is checked in the store as well as in the controller, since a change kept only in
// memory would be lost at the next start.
TEST_F(ControllerTest, PauseFlipsTheStoredPreferenceAndRebuildsTheMenu) {
    set_guide_progress(2);
    make().post_action(action::kLaunch);
    controller->post_action(action::kToggleRecording);
    // A second history on the same folder reads what was really stored. It stays open and has to
    // see the later change too.
    auto history = store::open_history(dir.path());
    EXPECT_TRUE(store::load_preferences(*history)->recording_paused);
    EXPECT_TRUE(controller->preferences().recording_paused);
    EXPECT_EQ(tray.last().icon, StatusIcon::Paused);
    EXPECT_EQ(panel.status_line(), std::string(linux_text::kHintPaused.get()));
    controller->post_action(action::kToggleRecording);
    EXPECT_FALSE(store::load_preferences(*history)->recording_paused);
    EXPECT_EQ(tray.last().icon, StatusIcon::Template);
}

// Both clips go into the controller's own store, and only the second has a space, which is what
// makes it pinned here. The answers are button indexes: 0 picks Cancel and leaves the loose clip,
// 1 picks Delete and removes it but not the pinned one.
TEST_F(ControllerTest, ClearingNeedsTheDeleteButtonAndKeepsPinnedClips) {
    make();
    auto loose = test::insert_clip(controller->store(), {.search = "loose"});
    auto pinned = test::insert_clip(controller->store(), {.search = "pinned", .space = 1});
    dialogs.set_next_answer(0);  // Cancel
    controller->post_action(action::kClearHistory);
    EXPECT_TRUE(*store::clip_exists(controller->store(), loose));
    dialogs.set_next_answer(1);  // Delete
    controller->post_action(action::kClearHistory);
    EXPECT_FALSE(*store::clip_exists(controller->store(), loose));
    EXPECT_TRUE(*store::clip_exists(controller->store(), pinned));
    EXPECT_EQ(dialogs.alerts()[0].buttons, (std::vector<std::string>{"Cancel", "Delete"}));
    EXPECT_EQ(dialogs.alerts()[0].message, "Clear history?");
}

TEST_F(ControllerTest, QuitEndsTheEventLoop) {
    make().post_action(action::kQuit);
    EXPECT_EQ(desktop.quits, 1);
}

TEST_F(ControllerTest, AnEventPostedFromInsideAModalDialogWaitsForTheOuterPump) {
    make();
    std::vector<int> opened_while_alert;
    // Runs while the alert is open, when kClearHistory is still being handled. The nested action
    // must only be queued: the panel count is 0 inside the callback and 1 once the outer call has
    // returned.
    dialogs.while_open = [&] {
        controller->post_action(action::kOpenHistory);
        opened_while_alert.push_back(panel.opened);
    };
    dialogs.set_next_answer(0);
    controller->post_action(action::kClearHistory);
    EXPECT_EQ(opened_while_alert, std::vector<int>{0});
    EXPECT_EQ(panel.opened, 1);
}

TEST_F(ControllerTest, TheShortcutTogglesThePanelUnlessAModalWindowRuns) {
    make().post_action(action::kLaunch);  // guide progress 0: the guide opens
    ASSERT_TRUE(guide.is_open());
    ASSERT_TRUE(hot_keys.press(kDefaultCombo));
    EXPECT_EQ(guide.finished, 1);  // the shortcut finishes the guide first
    EXPECT_TRUE(panel.is_open());
    // The key press still arrives, as the ASSERT shows, but it must not close the panel under a
    // modal window. With the flag off again the same press does close it.
    desktop.modal = true;
    ASSERT_TRUE(hot_keys.press(kDefaultCombo));
    EXPECT_TRUE(panel.is_open());
    desktop.modal = false;
    ASSERT_TRUE(hot_keys.press(kDefaultCombo));
    EXPECT_FALSE(panel.is_open());
    EXPECT_EQ(import.offers, 3);
}

// No launch is posted, so the guide is opened directly on its double. That makes the first count
// 1, and the reopen raises it to 2 without touching the panel. Once the guide is finished, the
// same action opens the panel at the top edge.
TEST_F(ControllerTest, ReopenShowsAnOpenGuideAgainAndOtherwiseOpensThePanel) {
    make();
    ASSERT_TRUE(guide.show());
    controller->post_action(action::kReopen);
    EXPECT_EQ(guide.shown, 2);
    EXPECT_EQ(panel.opened, 0);
    ASSERT_TRUE(guide.finish());
    controller->post_action(action::kReopen);
    EXPECT_EQ(panel.opened, 1);
    EXPECT_EQ(panel.edge, PanelEdge::Top);
}

TEST_F(ControllerTest, ARefusedShortcutIsRetriedEveryFourSecondsUntilItIsFree) {
    // The combination has to be taken before the launch, since that is when the first registration
    // is tried.
    hot_keys.take(kDefaultCombo);
    make().post_action(action::kLaunch);
    EXPECT_FALSE(controller->shortcut().registered());
    EXPECT_EQ(retries_running(), 1u);
    controller->post_action(action::kOpenHistory);
    EXPECT_EQ(panel.status_line(), std::string(linux_text::kHintShortcutUnavailable.get()));

    // Only attempts from here on count. 3900 ms brings none and the next 100 ms completes the 4 s
    // and brings exactly one. The timer count stays at 1, so a failed retry does not add a second
    // timer.
    int attempts = hot_keys.attempts;
    time.advance(3900ms);
    EXPECT_EQ(hot_keys.attempts, attempts);  // the retry comes every 4 s, not before
    time.advance(100ms);
    EXPECT_EQ(hot_keys.attempts, attempts + 1);
    EXPECT_EQ(retries_running(), 1u);

    // Releasing the keys does not register them by itself; the next retry does. The timer then
    // goes away, the hint changes in the open panel, and 20 s, long enough for five retries,
    // brings no further attempt.
    hot_keys.release(kDefaultCombo);
    time.advance(4000ms);
    EXPECT_TRUE(controller->shortcut().registered());
    EXPECT_EQ(retries_running(), 0u);
    EXPECT_EQ(panel.status_line(), std::string(linux_text::kHintKeys.get()));
    attempts = hot_keys.attempts;
    time.advance(20s);
    EXPECT_EQ(hot_keys.attempts, attempts);
}

// The recorder lets the shortcut go while it records; when taking it back fails, the retry
// takes over as it does after a refusal at launch.
TEST_F(ControllerTest, AShortcutNotTakenBackAfterRecordingIsRetried) {
    make().post_action(action::kLaunch);
    ASSERT_TRUE(controller->shortcut().registered());
    EXPECT_EQ(retries_running(), 0u);

    // The pause lasts a whole retry interval to show that no timer works against the recorder. The
    // keys are taken by someone else before resume(), so taking them back fails and the retry
    // timer starts.
    controller->shortcut().pause();
    time.advance(kRetryInterval);
    EXPECT_FALSE(controller->shortcut().registered()) << "no retry grabs the keys while recording";
    hot_keys.take(kDefaultCombo);
    controller->shortcut().resume();
    EXPECT_FALSE(controller->shortcut().registered());
    EXPECT_EQ(retries_running(), 1u);

    hot_keys.release(kDefaultCombo);
    time.advance(kRetryInterval);
    EXPECT_TRUE(controller->shortcut().registered());
    EXPECT_EQ(retries_running(), 0u);
    // The launch opened the guide because no progress was stored, so this press is the first to
    // open the panel.
    ASSERT_TRUE(hot_keys.press(kDefaultCombo));
    EXPECT_EQ(panel.opened, 1);
}

// Here the service itself cannot be created, rather than a combination being refused. The retry
// must therefore create the service before it registers, and the created count of 1 shows that it
// did so once.
TEST_F(ControllerTest, WithoutAHotKeyServiceTheRetryGoesOnAndThePanelStillOpensFromTheMenu) {
    hot_keys.creation_fails = true;
    make().post_action(action::kLaunch);
    EXPECT_EQ(retries_running(), 1u);
    hot_keys.creation_fails = false;
    time.advance(kRetryInterval);
    EXPECT_TRUE(controller->shortcut().registered());
    EXPECT_EQ(hot_keys.created, 1);
}

// kOpenHistory is a toggle: posted again while the panel is open, it closes it. Other tests use it
// both ways. The last check counts timer firings over a minute, so a tick left running would show
// up.
TEST_F(ControllerTest, TheTickRunsExactlyWhileThePanelIsOpen) {
    make();
    EXPECT_EQ(ticks_running(), 0u);
    controller->post_action(action::kOpenHistory);
    EXPECT_EQ(ticks_running(), 1u);
    controller->post_action(action::kOpenHistory);
    EXPECT_FALSE(panel.is_open());
    EXPECT_EQ(ticks_running(), 0u);
    int firings = time.firings;
    time.advance(60s);
    EXPECT_EQ(time.firings, firings);  // nothing runs while the panel is closed
}

// Closing needs the focus to be gone and the grace period to be over. The two steps add up to 500
// ms after opening: at 400 ms the panel has to stay, at 500 ms it has to be closed.
TEST_F(ControllerTest, ThePanelLosingTheKeyboardClosesAfterTheGracePeriod) {
    make().post_action(action::kOpenHistory);
    panel.key = false;
    time.advance(400ms);  // made key 0.4 s ago: still counts as just shown
    EXPECT_TRUE(panel.is_open());
    time.advance(100ms);
    EXPECT_FALSE(panel.is_open());
    EXPECT_EQ(ticks_running(), 0u);
}

// On a fresh session the first panel may take longer to reach the screen than the grace
// period: the tick must not close a panel that has not had the chance to take the focus.
TEST_F(ControllerTest, APanelNotYetOnTheScreenIsNotClosedForLackOfFocus) {
    // Both flags are set before the panel opens, as if the window system had not shown it yet. Two
    // seconds is well past the 500 ms that would otherwise close it.
    panel.key = false;
    panel.shown = false;
    make().post_action(action::kOpenHistory);
    time.advance(2s);
    EXPECT_TRUE(panel.is_open());
    // Opening may already have asked for the focus, so the test compares with the count so far.
    // The grace period starts anew when the panel appears: 400 ms after that it must still be
    // open.
    int focused = panel.focused;
    panel.shown = true;
    time.advance(100ms);
    EXPECT_EQ(panel.focused, focused + 1) << "the focus is asked for again once it is on the screen";
    time.advance(300ms);
    EXPECT_TRUE(panel.is_open());
    // The focus is held for 100 ms so that a tick can notice it before it is lost.
    panel.key = true;
    time.advance(100ms);
    panel.key = false;
    time.advance(500ms);
    EXPECT_FALSE(panel.is_open()) << "once it had the focus, losing it closes it";

    // One the window manager never gives the focus closes after the grace period on the screen.
    controller->post_action(action::kOpenHistory);
    // The panel double still has shown set and key cleared, so this opening is on the screen at
    // once but never gets the focus.
    ASSERT_TRUE(panel.is_open());
    time.advance(500ms);
    EXPECT_FALSE(panel.is_open());
}

// Text that arrives while the panel is closed is dropped, not kept for the next opening. Each
// later text reaches the panel separately and in order, with no merging of "ab" into "abc".
TEST_F(ControllerTest, TheSearchTextTravelsWithItsEventToAnOpenPanel) {
    Controller& controller = make();
    controller.post(ControllerEvent::search_changed("ignored while closed"));
    EXPECT_TRUE(panel.searches.empty());
    controller.post_action(action::kOpenHistory);
    controller.post(ControllerEvent::search_changed("ab"));
    controller.post(ControllerEvent::search_changed("abc"));
    EXPECT_EQ(panel.searches, (std::vector<std::string>{"ab", "abc"}));
}

// The commit comes after the panel has opened, so it is a change the panel has not yet loaded. At
// 300 ms the counter is not due; by 400 ms it has been read, and the list reloads once with its
// selection kept. The quiet two seconds show that a change is reported only once.
TEST_F(ControllerTest, TheChangeCounterIsReadAtMostEveryThreeHundredFiftyMilliseconds) {
    make().post_action(action::kOpenHistory);
    commit_elsewhere();
    time.advance(300ms);
    EXPECT_TRUE(panel.reloads.empty());
    time.advance(100ms);  // 0.4 s since the panel opened
    EXPECT_EQ(panel.reloads, std::vector<ListReload>{ListReload::KeepingSelection});
    EXPECT_EQ(panel.source_refreshes, 1);
    // Without another commit, later checks find nothing new.
    time.advance(2s);
    EXPECT_EQ(panel.reloads.size(), 1u);
    commit_elsewhere();
    time.advance(400ms);
    EXPECT_EQ(panel.reloads.size(), 2u);
}

TEST_F(ControllerTest, StatusTextsShowInOrderAndGiveWayToTheHintAfterNineSeconds) {
    make().post_action(action::kOpenHistory);
    ASSERT_EQ(status.try_send("first"), Channel<std::string>::SendResult::Sent);
    ASSERT_EQ(status.try_send("second"), Channel<std::string>::SendResult::Sent);
    time.advance(100ms);
    // Both texts are taken within the same 100 ms, so the last line alone would hide a lost
    // "first". The minimum of three leaves room for at least one line written when the panel
    // opened.
    auto& lines = panel.status_lines;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "first");
    EXPECT_EQ(lines.back(), "second");
    time.advance(9000ms);  // exactly 9 s after it was set
    EXPECT_EQ(panel.status_line(), "second");
    time.advance(100ms);
    EXPECT_EQ(panel.status_line(), std::string(controller->hint().get()));
}

// The text is set while the panel is closed, and its age counts from then, not from when it is
// first seen. At 8 s it is still shown. At exactly 9 s a reopened panel shows the hint, although a
// panel that stays open keeps its text at that same age.
TEST_F(ControllerTest, AStatusTextComesBackWhenThePanelReopensWithinNineSeconds) {
    make();
    controller->show_status_text("Recognizing text…");
    time.advance(8s);
    controller->post_action(action::kOpenHistory);
    EXPECT_EQ(panel.status_line(), "Recognizing text…");
    controller->post_action(action::kOpenHistory);
    time.advance(1s);  // 9 whole seconds now
    controller->post_action(action::kOpenHistory);
    EXPECT_EQ(panel.status_line(), std::string(controller->hint().get()));
}

TEST_F(ControllerTest, TheHintLineNamesTheFirstRuleThatHolds) {
    struct Case {
        HintConditions conditions;
        TextPair hint;
    };
    // Each row changes one condition of the row before, so the next rule in line becomes the first
    // to hold. The third and fifth flags work the other way round: their hints appear while they
    // are false. Only when no rule is left does the line show the keys.
    const Case cases[] = {
        {{true, true, false, true, false}, linux_text::kHintPaused},
        {{false, true, false, true, false}, linux_text::kHintClipboardDenied},
        {{false, false, false, true, false}, linux_text::kHintShortcutUnavailable},
        {{false, false, true, true, false}, linux_text::kHintCopyOnly},
        {{false, false, true, false, false}, linux_text::kHintNoAutoPaste},
        {{false, false, true, false, true}, linux_text::kHintKeys},
    };
    for (const Case& c : cases) EXPECT_EQ(hint_line(c.conditions).en, c.hint.en);
}

// The failed opening leaves the panel closed, so the error has no visible status line and goes to
// an alert. With the panel open the next error shows there, and the alert count stays at 1.
TEST_F(ControllerTest, ActionErrorsGoToTheStatusLineAndToAnAlertWhileThePanelIsClosed) {
    make();
    panel.fail_open = Error::plain("The history is busy.");
    controller->post_action(action::kOpenHistory);
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].message, "Quillstack");
    EXPECT_EQ(dialogs.alerts()[0].informative, "The history is busy.");
    EXPECT_EQ(dialogs.alerts()[0].buttons, std::vector<std::string>{"OK"});

    panel.fail_open.reset();
    controller->post_action(action::kOpenHistory);
    controller->report(Error::plain("Select a clip first."));
    EXPECT_EQ(panel.status_line(), "Select a clip first.");
    EXPECT_EQ(dialogs.alerts().size(), 1u);
}

// A failed drag ends the drag state but keeps the panel open, so that the reason can be read. A
// finished copy closes it.
TEST_F(ControllerTest, DragEventsCloseThePanelOrExplainTheFailure) {
    make().post_action(action::kOpenHistory);
    controller->set_drag_in_progress(true);
    time.advance(1s);  // no tick work while dragging, not even closing
    EXPECT_TRUE(panel.is_open());
    controller->post(ControllerEvent::drag_finished(DragOutcome::Failed));
    EXPECT_FALSE(controller->drag_in_progress());
    EXPECT_EQ(panel.status_line(), "Couldn’t prepare this clip for dragging.");
    controller->post(ControllerEvent::drag_finished(DragOutcome::Copied));
    EXPECT_FALSE(panel.is_open());
}

// The same click is posted twice, first with the panel closed. The single recorded menu shows that
// the first was dropped, and its value 2 that the card's number survives the trip through
// card_tag.
TEST_F(ControllerTest, ACardContextClickReachesThePanelOnlyWhileItIsOpen) {
    make();
    controller->post(ControllerEvent::context_click(card_tag(2), {7, 100, 200}));
    controller->post_action(action::kOpenHistory);
    controller->post(ControllerEvent::context_click(card_tag(2), {7, 100, 200}));
    EXPECT_EQ(panel.card_menus, std::vector<std::int64_t>{2});
}

TEST_F(ControllerTest, UpdatesSetTheBadgeOpenTheReleasePageAndReportWhatAManualCheckFound) {
    updater_slot = &updater;
    // The slot is filled before make(), so the controller finds the updater. The one recorded
    // check is the manual one: the launch itself asks the updater for none.
    make().post_action(action::kLaunch);
    controller->post_action(action::kCheckForUpdates);
    EXPECT_EQ(updater.checks, std::vector<bool>{true});

    updater.notice = Text::same("Quillstack is up to date.");
    controller->post_action(action::kUpdateSessionOver);
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].message, "Quillstack Updates");
    EXPECT_EQ(dialogs.alerts()[0].informative, "Quillstack is up to date.");

    // The release is set before the event, because the controller looks it up when told of it. The
    // end of the session must not take the offer away again.
    updater.release = UpdateRelease{"0.2.0", "https://example.org/quillstack/0.2.0"};
    controller->post_action(action::kUpdateShown);
    EXPECT_EQ(tray.last().icon, StatusIcon::UpdateAvailable);
    controller->post_action(action::kUpdateSessionOver);
    EXPECT_TRUE(controller->update_available());
    // With a release waiting, the same menu action opens its page instead of checking again, so
    // the number of checks stays at 1.
    controller->post_action(action::kCheckForUpdates);
    EXPECT_EQ(desktop.opened_urls, std::vector<std::string>{"https://example.org/quillstack/0.2.0"});
    EXPECT_EQ(updater.checks.size(), 1u);
}

// The slot holds a text in place of an updater. Choosing the entry shows that text in an alert,
// and the count of one shows that the launch did not raise one of its own.
TEST_F(ControllerTest, AnUpdaterThatFailedToSetUpShowsItsTextWhenChosen) {
    updater_slot = Text(TextPair{"The update feed is not an HTTPS address.", "Адреса оновлень не HTTPS."});
    make().post_action(action::kLaunch);
    controller->post_action(action::kCheckForUpdates);
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].informative, "The update feed is not an HTTPS address.");
}

}  // namespace
}  // namespace quill::app
