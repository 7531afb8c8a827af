/*
 * Drives the guide's window with clicks, close events and a clock moved by hand, then checks what
 * it shows, posts and stores. A click does not act at once: the window posts an action code to its
 * host, and the fixture's deliver() hands the code back through perform(). Ticks of the timer go
 * the same way, so a test acts or advances the clock first, calls deliver() next and looks at the
 * result last.
 */
#include <QCloseEvent>
#include <QTest>

#include "guide/qt/guide_window.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/fake_paste_probe.h"
#include "platform/fake/stepped_time.h"
#include "settings/qt/settings_fixture.h"
#include "store/state.h"

namespace quill::guide::qt {
namespace {

using guide::progress::kAvailable;
using guide::progress::kClosedAtPermission;
using guide::progress::kClosedEarly;

// Stands in for the application around the window. Posted codes and relaunches are only recorded,
// and a test can change copy-only mode or the shortcut between steps. The store is borrowed and
// must outlive the host.
class RecordingHost final : public GuideHost {
public:
    explicit RecordingHost(store::Connection& store) : store_(store) {}
    store::Connection& store() override { return store_; }
    bool copy_only() override { return copy_only_on; }
    std::optional<std::string> shortcut_display() override { return shortcut; }
    void post(app::ActionCode code) override { posted.push_back(code); }
    // Reports success without restarting anything, so the test goes on in the same process.
    Result<> relaunch_after_grant() override {
        ++relaunches;
        return {};
    }
    bool app_frontmost() override { return true; }

    bool copy_only_on = false;
    std::optional<std::string> shortcut = "Shift+Super+V";
    std::vector<app::ActionCode> posted;
    int relaunches = 0;

private:
    store::Connection& store_;
};

// window is declared last and therefore destroyed first, while the clock, the fakes and the host
// it was given still exist.
class GuideWindowTest : public test::HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        // Qt needs its application object before the first widget is made, so this comes before
        // any test shows the guide.
        test::ensure_application();
        set_language(Language::English);
    }
    int progress() { return store::read_guide_progress(history()).value(); }
    // Carries out what the window posted, as the controller's pump would.
    void deliver() {
        // The list is emptied before the loop, so a code posted by perform() waits for the next
        // deliver() and does not change the vector being walked.
        auto posted = std::exchange(host.posted, {});
        for (app::ActionCode code : posted) ASSERT_TRUE(window.perform(code));
    }

    platform::fake::SteppedTime time;
    platform::fake::FakePasteAccess paste{true};
    platform::fake::FakePasteProbes probes;
    RecordingHost host{history()};
    GuideWindowWidget window{host, time, {history(), paste, probes, time}};
};

TEST_F(GuideWindowTest, WithXTestTheGuideLeadsToTheFirstPaste) {
    ASSERT_TRUE(window.perform(app::action::kShowGuide));
    GuideView& view = *window.view();
    EXPECT_TRUE(window.is_open());
    EXPECT_EQ(view.size(), QSize(592, 500));
    EXPECT_EQ(view.windowTitle(), "Getting Started with Quillstack");
    EXPECT_EQ(view.title()->geometry(), QRect(76, 19, 484, 30));
    // In a window of 592 by 500 the button ends at 309 + 263 = 572 and 456 + 34 = 490, which is 20
    // from the right edge and 10 from the bottom.
    EXPECT_EQ(view.main_button()->geometry(), QRect(309, 456, 263, 34));
    EXPECT_EQ(view.heading()->text(), "Auto-paste is allowed");
    EXPECT_EQ(view.main_button()->text(), "Done");
    // Asks whether the button would show inside the view, whatever the state of the window itself.
    EXPECT_FALSE(view.set_up_later()->isVisibleTo(&view));
    EXPECT_TRUE(view.steps()->text().contains("press Shift+Super+V"));
    EXPECT_FALSE(window.timer_running());

    view.main_button()->click();
    EXPECT_EQ(host.posted, std::vector<app::ActionCode>{app::action::kAdvanceGuide});
    deliver();
    EXPECT_FALSE(window.is_open());
    // Closing hides the view but does not delete it, so the reference taken above is still good.
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(progress(), kAvailable);
}

TEST_F(GuideWindowTest, WaitingForAutoPasteThenClosingEarly) {
    paste.allowed = false;
    ASSERT_TRUE(window.show());
    GuideView& view = *window.view();
    EXPECT_EQ(view.heading()->text(), "Auto-paste needs the XTest extension");
    EXPECT_EQ(view.main_button()->text(), "Check Auto-Paste");
    EXPECT_TRUE(view.set_up_later()->isVisibleTo(&view));
    EXPECT_TRUE(window.timer_running());
    // Exactly one timer, with a period of one second.
    EXPECT_EQ(time.running(std::chrono::milliseconds(1000)), 1u);

    QCloseEvent close;
    QApplication::sendEvent(&view, &close);
    EXPECT_FALSE(close.isAccepted()) << "the controller closes it, after storing the progress";
    deliver();
    // Check Auto-Paste was never pressed, so this counts as an early close.
    EXPECT_EQ(progress(), kClosedEarly);
    EXPECT_EQ(time.running(), 0u);
}

TEST_F(GuideWindowTest, CheckingThenAGrantRelaunches) {
    paste.allowed = false;
    ASSERT_TRUE(window.show());
    window.view()->main_button()->click();
    deliver();
    EXPECT_EQ(window.view()->main_button()->text(), "Check Again");
    EXPECT_EQ(probes.started, 1);
    probes.answer = platform::PasteProbe::State::Granted;
    // One second brings a single tick. No new probe is due yet, so the relaunch comes from the one
    // the button started.
    time.advance(std::chrono::milliseconds(1000));
    deliver();
    EXPECT_EQ(host.relaunches, 1);
}

TEST_F(GuideWindowTest, SetUpLaterAtThePermissionStepStoresFour) {
    paste.allowed = false;
    ASSERT_TRUE(window.show());
    window.view()->main_button()->click();
    deliver();
    window.view()->set_up_later()->click();
    deliver();
    // The same button without the check before it would store an early close; here the permission
    // step had been reached.
    EXPECT_EQ(progress(), kClosedAtPermission);
    EXPECT_EQ(probes.running, 0);
}

TEST_F(GuideWindowTest, AGrantWhileWaitingIsShownAndTheTickStops) {
    paste.allowed = false;
    ASSERT_TRUE(window.show());
    window.view()->main_button()->click();
    deliver();
    paste.allowed = true;
    time.advance(std::chrono::milliseconds(1000));
    // Until this runs the tick is only a posted code, and the window still shows the waiting
    // texts.
    deliver();
    EXPECT_EQ(window.view()->explanation()->text(),
              "Access granted. Return to a text field and open history. This guide will close automatically.");
    EXPECT_EQ(window.view()->main_button()->text(), "Done");
    EXPECT_FALSE(window.timer_running());
    EXPECT_EQ(progress(), kAvailable);
}

TEST_F(GuideWindowTest, TheStepsNameTheMenuWhileTheShortcutIsUnregistered) {
    host.shortcut.reset();
    ASSERT_TRUE(window.show());
    EXPECT_TRUE(window.view()->steps()->text().contains("choose Open History from the Quillstack menu"));
    host.shortcut = "Ctrl+Alt+F5";
    // The window asks the host for the shortcut again and rewrites the steps directly, so no
    // deliver() is needed.
    window.shortcut_changed();
    EXPECT_TRUE(window.view()->steps()->text().contains("press Ctrl+Alt+F5"));
}

TEST_F(GuideWindowTest, ShowingAnOpenGuideChangesNothing) {
    paste.allowed = false;
    ASSERT_TRUE(window.show());
    int started = probes.started;
    ASSERT_TRUE(window.show());
    EXPECT_EQ(probes.started, started);
    // A second timer would double the ticks, so showing the guide again must keep the one already
    // running.
    EXPECT_EQ(time.running(), 1u);
}

}  // namespace
}  // namespace quill::guide::qt
