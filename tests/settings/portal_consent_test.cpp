// The Permissions tab's auto-paste row over the real RemoteDesktop client, against the portal
// double (tests/support/with-portal.sh): what the user reads in each state of the consent.
#include <gtest/gtest.h>

#include "platform/fake/fake_clipboard_access.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_paste_probe.h"
#include "platform/fake/stepped_time.h"
#include "platform/portal/portal_double.h"
#include "platform/portal/remote_desktop.h"
#include "settings/permissions.h"
#include "settings/settings_texts.h"
#include "support/eventually.h"

namespace quill::settings {
namespace {

using test::PortalDouble;

// The fixture holds one client, one access and one pane per test. The access is built from the
// client, and the pane from the access and the fakes, so the members stand in the order they
// depend on each other and are destroyed in reverse, the pane first.
class PortalConsent : public ::testing::Test {
protected:
    void SetUp() override {
        set_language(Language::English);
        PortalDouble::reset();
    }

    // A test calls this once, before it touches the pane. The version is set before the client
    // opens, so whatever the client reads of it is the test's own number.
    void open(std::uint32_t version) {
        PortalDouble::set_version("RemoteDesktop", version);
        platform::portal::RestoreTokens tokens;
        // Both callbacks work on the fixture's token, which starts empty: there is nothing to
        // restore on the first ask, and a saved token stays readable for the test.
        tokens.load = [this] { return token; };
        tokens.save = [this](const std::string& saved) { token = saved; };
        desktop = platform::portal::RemoteDesktop::open(time, tokens);
        access = std::make_unique<platform::portal::PortalPasteAccess>(*desktop);
        pane = std::make_unique<PermissionsPane>(PermissionServices{clipboard, *access, login, probes, time});
    }

    // The pane's timer, until the desktop has answered.
    std::string answered_row() {
        // poll_probe gives true while the answer is still out, so the wait is for false. Nothing
        // is asserted here: a row still waiting would reach the caller's comparison as its asking
        // text.
        test::eventually([&] { return !pane->poll_probe(true, {}); });
        return pane->view().auto_paste.text;
    }

    platform::fake::SteppedTime time;
    platform::fake::FakeClipboardAccess clipboard{true};
    platform::fake::FakeLoginItem login;
    platform::fake::FakePasteProbes probes;
    std::optional<std::string> token;
    std::unique_ptr<platform::portal::RemoteDesktop> desktop;
    std::unique_ptr<platform::portal::PortalPasteAccess> access;
    std::unique_ptr<PermissionsPane> pane;
};

TEST_F(PortalConsent, Debian12sPortalIsAskedEachSessionAndGrantsForIt) {
    open(1);
    pane->refresh(true, {});
    EXPECT_EQ(pane->view().auto_paste.text, texts::kConsentAskedEachSession.en);
    // The refresh left the row at its text for a consent not yet asked; check_again is what makes
    // the request.
    pane->check_again(true, {});
    EXPECT_EQ(answered_row(), texts::kConsentGrantedThisSession.en);
    EXPECT_EQ(pane->view().auto_paste.status, RowStatus::Fine);
    // The portal's consent settles the row without a probe.
    EXPECT_EQ(probes.started, 0);
}

TEST_F(PortalConsent, APersistingPortalIsAskedOnce) {
    open(2);
    pane->refresh(true, {});
    EXPECT_EQ(pane->view().auto_paste.text, texts::kConsentAskedOnce.en);
    pane->check_again(true, {});
    EXPECT_EQ(answered_row(), texts::kAllowed.en);
    // The grant also has to reach the save callback with a token that isn't empty, or there would
    // be nothing to restore next time.
    EXPECT_TRUE(token && !token->empty());
}

TEST_F(PortalConsent, RefusedThenCheckAgainGranted) {
    open(2);
    PortalDouble::set_answer("refuse");
    pane->check_again(true, {});
    EXPECT_EQ(answered_row(), texts::kConsentRefused.en);
    EXPECT_EQ(pane->view().auto_paste.status, RowStatus::Attention);
    EXPECT_EQ(pane->view().headline, texts::kPermissionsNeedAttention.en);
    PortalDouble::set_answer("grant");
    // The same client and pane ask a second time, so a refusal must not stick.
    pane->check_again(true, {});
    EXPECT_EQ(answered_row(), texts::kAllowed.en);
}

// "silent" answers no request; "hang" does not even return the calls, which nothing waits for.
class PortalConsentUnanswered : public PortalConsent, public ::testing::WithParamInterface<const char*> {};

TEST_P(PortalConsentUnanswered, APortalThatNeverAnswersIsGivenUpOn) {
    open(2);
    PortalDouble::set_answer(GetParam());
    pane->check_again(true, {});
    EXPECT_TRUE(pane->poll_probe(true, {}));
    EXPECT_EQ(pane->view().auto_paste.text, texts::kConsentAsking.en);
    // The stepped clock moves by exactly the limit and the next poll must already give up:
    // reaching the limit counts as over.
    time.advance(platform::portal::kSetUpTimeout);
    EXPECT_FALSE(pane->poll_probe(true, {}));
    EXPECT_EQ(pane->view().auto_paste.text, texts::kConsentNoAnswer.en);
    EXPECT_FALSE(access->may_post_events()) << "never half granted";
    // Check Again, and the desktop answers.
    PortalDouble::set_answer("grant");
    pane->check_again(true, {});
    EXPECT_EQ(answered_row(), texts::kAllowed.en);
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalConsentUnanswered, ::testing::Values("silent", "hang"));

TEST_F(PortalConsent, APortalThatRejectsTheCallLeavesCopyOnly) {
    open(2);
    PortalDouble::set_answer("reject");
    pane->check_again(true, {});
    // A rejected call is told apart from a refused one: the row reads kNoWayToType here, not
    // kConsentRefused.
    EXPECT_EQ(answered_row(), texts::kNoWayToType.en);
    EXPECT_EQ(pane->view().auto_paste.status, RowStatus::Attention);
    EXPECT_FALSE(access->may_try_paste()) << "never half granted";
    // The portal takes it this time: Check Again asks again.
    PortalDouble::set_answer("grant");
    pane->check_again(true, {});
    EXPECT_EQ(answered_row(), texts::kAllowed.en);
}

}  // namespace
}  // namespace quill::settings
