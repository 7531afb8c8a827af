/*
 * Drives a PermissionsPane against fakes for the clipboard, paste access, login item, probe
 * processes and clock. A test sets the fakes, calls refresh or check_again, and reads the headline
 * and the three rows from view(). When XTest is missing, refresh also starts a probe, and
 * poll_probe follows it until it answers, passes its deadline or the pane is hidden; a true result
 * means keep polling. Where paste.asked holds a consent state, the desktop's dialog takes the
 * place of the probe. The first argument of these calls says whether the pane is on screen, the
 * second carries the recording and copy-only settings.
 */
#include <gtest/gtest.h>

#include "platform/fake/fake_clipboard_access.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/fake_paste_probe.h"
#include "settings/permissions.h"
#include "settings/settings_texts.h"
#include "platform/fake/stepped_time.h"

namespace quill::settings {
namespace {

using platform::PasteProbe;
namespace status = platform::login_status;

class Permissions : public ::testing::Test {
protected:
    // The rows are compared with English texts and the language is process-wide, so it is set
    // again before each test of this fixture.
    void SetUp() override { set_language(Language::English); }

    platform::fake::FakeClipboardAccess clipboard{true};
    platform::fake::FakePasteAccess paste{true};
    platform::fake::FakeLoginItem login;
    platform::fake::FakePasteProbes probes;
    platform::fake::SteppedTime clock;
    // The pane works on the fakes themselves, which is why a test can change them after it is
    // built. Keep it last: members are built in order and destroyed in reverse, so the fakes exist
    // before the pane and outlive it.
    PermissionsPane pane{{clipboard, paste, login, probes, clock}};
};

TEST_F(Permissions, AnX11DesktopWithXTestHasEverything) {
    login.status_value = status::kEnabled;
    pane.refresh(true, {});
    const PermissionsView& view = pane.view();
    EXPECT_EQ(view.headline, "All required permissions are available");
    EXPECT_EQ(view.clipboard.status, RowStatus::Fine);
    EXPECT_EQ(view.auto_paste.status, RowStatus::Fine);
    EXPECT_EQ(view.auto_paste.text, "Allowed");
    EXPECT_EQ(view.login.status, RowStatus::Fine);
    EXPECT_FALSE(view.clipboard.button_visible || view.auto_paste.button_visible || view.login.button_visible);
    // Pasting is allowed already, so there is nothing for a probe to find out.
    EXPECT_EQ(probes.started, 0);
}

TEST_F(Permissions, NothingChangesWhileThePaneIsNotOnScreen) {
    paste.allowed = false;
    pane.refresh(false, {});
    // A refresh off screen leaves the view as it was built, with an empty headline, and starts no
    // probe although pasting is not allowed.
    EXPECT_EQ(pane.view().headline, "");
    EXPECT_EQ(probes.started, 0);
}

// The cases fill these fields by position. Swapping two fields of the same type, such as clipboard
// and xtest, would still compile and quietly change what each case means.
struct RowCase {
    const char* name;
    bool clipboard;
    bool xtest;
    PaneInputs inputs;
    int login;
    RowStatus clipboard_status;
    const char* clipboard_text;
    RowStatus paste_status;
    const char* paste_text;
    RowStatus login_status;
    const char* login_text;
    const char* headline;
};

// The fixture is a Test already, so only the parameter interface is added. TestWithParam would
// bring in Test a second time.
class PermissionRows : public Permissions, public ::testing::WithParamInterface<RowCase> {};

TEST_P(PermissionRows, ShowWhatTheDesktopAllows) {
    const RowCase& c = GetParam();
    clipboard.readable = c.clipboard;
    paste.allowed = c.xtest;
    login.status_value = c.login;
    // The fakes have to be set before this call, which is where the rows take on the new state.
    // paste.asked is left alone, so these cases take the XTest route.
    pane.refresh(true, c.inputs);
    const PermissionsView& view = pane.view();
    EXPECT_EQ(view.clipboard.status, c.clipboard_status);
    EXPECT_EQ(view.clipboard.text, c.clipboard_text);
    EXPECT_EQ(view.auto_paste.status, c.paste_status);
    EXPECT_EQ(view.auto_paste.text, c.paste_text);
    EXPECT_EQ(view.login.status, c.login_status);
    EXPECT_EQ(view.login.text, c.login_text);
    EXPECT_EQ(view.headline, c.headline);
}

constexpr const char* kAll = "All required permissions are available";
constexpr const char* kAttention = "Some permissions need attention";
constexpr const char* kNoXTest = "The X server has no XTest, so keys can’t be sent";

// One row at Attention is enough to change the headline; Neutral is not. The unreadable clipboard
// shows it: by itself it gives kAttention, but with recording paused the row turns Neutral and the
// headline is kAll. Copy-only mode does the same for a missing XTest. For login, kNotFound reads
// as plainly off, like kNotRegistered, while the unknown status 9 asks for attention.
INSTANTIATE_TEST_SUITE_P(Permissions, PermissionRows,
                         ::testing::Values(RowCase{"NoDisplay",
                                                   false,
                                                   true,
                                                   {},
                                                   status::kNotRegistered,
                                                   RowStatus::Attention,
                                                   "No X display to read, so copies aren’t recorded",
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   RowStatus::Neutral,
                                                   "Launch at login is off",
                                                   kAttention},
                                           RowCase{"PausedHidesTheClipboardProblem",
                                                   false,
                                                   true,
                                                   {.recording_paused = true},
                                                   status::kNotFound,
                                                   RowStatus::Neutral,
                                                   "History recording is paused",
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   RowStatus::Neutral,
                                                   "Launch at login is off",
                                                   kAll},
                                           RowCase{"NoXTest",
                                                   true,
                                                   false,
                                                   {},
                                                   status::kEnabled,
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   RowStatus::Attention,
                                                   kNoXTest,
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   kAttention},
                                           RowCase{"CopyOnlyNeedsNoXTest",
                                                   true,
                                                   false,
                                                   {.copy_only = true},
                                                   status::kEnabled,
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   RowStatus::Neutral,
                                                   "Not needed in copy-only mode",
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   kAll},
                                           RowCase{"AwaitingApproval",
                                                   true,
                                                   true,
                                                   {},
                                                   status::kRequiresApproval,
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   RowStatus::Attention,
                                                   "Awaiting approval in the desktop’s settings",
                                                   kAttention},
                                           RowCase{"UnknownLoginStatus",
                                                   true,
                                                   true,
                                                   {},
                                                   9,
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   RowStatus::Fine,
                                                   "Allowed",
                                                   RowStatus::Attention,
                                                   "Unknown system status",
                                                   kAttention}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Permissions, ProbeSeesAGrantAndOffersSaveAndRestart) {
    paste.allowed = false;
    pane.refresh(true, {});
    ASSERT_TRUE(pane.probe_running());
    // A probe under way does not show in the row, which goes on saying what is missing until there
    // is an answer.
    EXPECT_EQ(pane.view().auto_paste.text, kNoXTest);

    EXPECT_TRUE(pane.poll_probe(true, {})) << "still running, before its deadline";
    probes.answer = PasteProbe::State::Granted;
    // False tells the caller that polling is over, here because the answer came in. The same call
    // has already updated the row read below.
    EXPECT_FALSE(pane.poll_probe(true, {}));
    EXPECT_FALSE(pane.probe_running());
    const PermissionRow& row = pane.view().auto_paste;
    // paste.allowed is still false here: only the separate probe has seen the grant. That is why
    // the row offers a restart instead of saying "Allowed".
    EXPECT_EQ(row.text, "Access granted. Restart to enable auto-paste.");
    EXPECT_TRUE(row.button_visible);
    EXPECT_EQ(row.button_title, "Save and Restart");
    EXPECT_TRUE(pane.auto_paste_button_restarts());
    EXPECT_EQ(probes.running, 0);
}

TEST_F(Permissions, AProbePastItsDeadlineIsKilled) {
    paste.allowed = false;
    pane.refresh(true, {});
    // 2900 ms is still within the deadline, and the next 100 ms bring the total to 3000, where the
    // probe is given up. The limit therefore lies above 2900 ms and no higher than 3000.
    clock.advance(std::chrono::milliseconds(2900));
    EXPECT_TRUE(pane.poll_probe(true, {}));
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(pane.poll_probe(true, {}));
    EXPECT_EQ(probes.running, 0) << "killed and reaped";
    // Running out of time does not count as a grant: the row still names the missing XTest and no
    // restart is offered.
    EXPECT_EQ(pane.view().auto_paste.text, kNoXTest);
    EXPECT_FALSE(pane.auto_paste_button_restarts());
}

TEST_F(Permissions, ADeniedProbeClearsAnEarlierGrant) {
    paste.allowed = false;
    pane.refresh(true, {});
    probes.answer = PasteProbe::State::Granted;
    pane.poll_probe(true, {});
    // Without a grant at this point, the checks at the end would pass with nothing having been
    // cleared.
    ASSERT_TRUE(pane.granted_after_probe());
    probes.answer = PasteProbe::State::Denied;
    // The earlier grant does not hold back a new probe, since pasting is still not allowed in this
    // process. The poll that follows reads Denied, which drops the grant and the restart button
    // with it.
    pane.refresh(true, {});
    pane.poll_probe(true, {});
    EXPECT_FALSE(pane.granted_after_probe());
    EXPECT_FALSE(pane.view().auto_paste.button_visible);
}

TEST_F(Permissions, CopyOnlyStartsNoProbe) {
    paste.allowed = false;
    // A missing XTest would start a probe otherwise; in copy-only mode the answer would make no
    // difference to the row.
    pane.refresh(true, {.copy_only = true});
    EXPECT_FALSE(pane.probe_running());
    EXPECT_EQ(pane.view().auto_paste.text, "Not needed in copy-only mode");
}

TEST_F(Permissions, OneProbeAtATimeAndNoneLeftWhenThePaneIsHidden) {
    paste.allowed = false;
    pane.refresh(true, {});
    // The first probe is still running, so this refresh keeps it and the count stays at 1.
    pane.refresh(true, {});
    EXPECT_EQ(probes.started, 1);
    // Saved before the hidden poll, to show that the poll ends the probe without touching the
    // view.
    std::string headline = pane.view().headline;
    EXPECT_FALSE(pane.poll_probe(false, {})) << "the timer stops";
    EXPECT_EQ(probes.running, 0);
    EXPECT_EQ(pane.view().headline, headline);
}

TEST_F(Permissions, AProbeThatCannotStartLeavesTheRowSayingWhatIsMissing) {
    paste.allowed = false;
    probes.start_error = Error::plain("fork failed");
    // The failed start is not passed on to the caller. The pane is left with no probe to poll, and
    // the row has the same text as when a probe is waiting.
    pane.refresh(true, {});
    EXPECT_FALSE(pane.probe_running());
    EXPECT_EQ(pane.view().auto_paste.text, kNoXTest);
}

// Where the desktop asks before a program may type (the RemoteDesktop portal of GNOME and KDE):
// its dialog stands for the permission, and no probe process is needed.
TEST_F(Permissions, TheDesktopsConsentInEachState) {
    using platform::PasteConsent;
    // text holds both languages, so the expected string comes from the same table as the row and
    // does not have to be spelled out here.
    struct Case {
        PasteConsent consent;
        bool persists;
        RowStatus status;
        TextPair text;
        const char* headline;
    };
    // persists changes the wording for NotAsked and Granted, where it matters whether consent
    // lasts beyond the session. The status follows the consent alone: not yet asked and asking are
    // Neutral, granted is Fine, and the three ways of not getting it need attention.
    const Case cases[]{
        {PasteConsent::NotAsked, true, RowStatus::Neutral, texts::kConsentAskedOnce,
         "All required permissions are available"},
        {PasteConsent::NotAsked, false, RowStatus::Neutral, texts::kConsentAskedEachSession,
         "All required permissions are available"},
        {PasteConsent::Asking, false, RowStatus::Neutral, texts::kConsentAsking, "All required permissions are available"},
        {PasteConsent::Granted, true, RowStatus::Fine, texts::kAllowed, "All required permissions are available"},
        {PasteConsent::Granted, false, RowStatus::Fine, texts::kConsentGrantedThisSession,
         "All required permissions are available"},
        {PasteConsent::Refused, false, RowStatus::Attention, texts::kConsentRefused, "Some permissions need attention"},
        {PasteConsent::NoAnswer, true, RowStatus::Attention, texts::kConsentNoAnswer, "Some permissions need attention"},
        {PasteConsent::Unavailable, true, RowStatus::Attention, texts::kNoWayToType, "Some permissions need attention"},
    };
    // With the login and clipboard rows fine, the headline depends on the consent row alone.
    login.status_value = status::kEnabled;
    // One pane goes through all the cases, so each refresh also has to replace what the case
    // before it left, such as the watch started by Asking when Granted comes next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.en));
        paste.asked = c.consent;
        paste.persists = c.persists;
        pane.refresh(true, {});
        EXPECT_EQ(pane.view().auto_paste.status, c.status);
        EXPECT_EQ(pane.view().auto_paste.text, c.text.en);
        EXPECT_FALSE(pane.view().auto_paste.button_visible);
        EXPECT_EQ(pane.view().headline, c.headline);
        EXPECT_EQ(probes.started, 0);
        // The dialog's answer is watched for while it is up.
        EXPECT_EQ(pane.probe_running(), c.consent == PasteConsent::Asking);
    }
    set_language(Language::Ukrainian);
    paste.asked = PasteConsent::Refused;
    // The row's text is chosen during a refresh, so the new language shows only after this call.
    pane.refresh(true, {});
    EXPECT_EQ(pane.view().auto_paste.text, texts::kConsentRefused.uk);
    // SetUp puts English back only for tests on this fixture; others in the same process would
    // inherit Ukrainian.
    set_language(Language::English);
}

TEST_F(Permissions, CheckAgainAsksTheDesktopAgainUntilItSaysYes) {
    using platform::PasteConsent;
    paste.persists = true;
    for (PasteConsent before :
         {PasteConsent::NotAsked, PasteConsent::Refused, PasteConsent::NoAnswer, PasteConsent::Unavailable}) {
        paste.asked = before;
        // Reset in each round, so that the count of 1 below means one question for this state and
        // not a running total.
        paste.asks = 0;
        pane.check_again(true, {});
        EXPECT_EQ(paste.asks, 1);
        // The fake goes to Asking as soon as it is asked, and check_again shows that at once,
        // without a separate refresh.
        EXPECT_EQ(pane.view().auto_paste.text, texts::kConsentAsking.en);
        // probe_running covers the open dialog as well as a probe process, so the caller can use
        // the same polling for both.
        ASSERT_TRUE(pane.probe_running());
        EXPECT_TRUE(pane.poll_probe(true, {})) << "still waiting";
        paste.asked = PasteConsent::Granted;
        // The poll that sees the answer returns false and has already put it in the row, as with a
        // probe.
        EXPECT_FALSE(pane.poll_probe(true, {})) << "answered";
        EXPECT_EQ(pane.view().auto_paste.text, texts::kAllowed.en);
    }
    // Granted, asking, or in copy-only mode: nothing to ask.
    paste.asks = 0;
    for (PasteConsent now : {PasteConsent::Granted, PasteConsent::Asking}) {
        paste.asked = now;
        pane.check_again(true, {});
    }
    paste.asked = PasteConsent::Refused;
    pane.check_again(true, {.copy_only = true});
    // A refused consent would be asked for again on screen, so a count of zero shows that a hidden
    // pane is enough to hold the question back.
    pane.check_again(false, {});
    EXPECT_EQ(paste.asks, 0);
    // On an X server, Check Again only looks again.
    paste.asked.reset();
    paste.allowed = false;
    pane.check_again(true, {});
    EXPECT_EQ(paste.asks, 0);
    // The count covers the whole test, so it also shows that none of the consent rounds above
    // started a probe process.
    EXPECT_EQ(probes.started, 1);
}

}  // namespace
}  // namespace quill::settings
