/*
 * Checks how a login-item status becomes the look of a switch, when a moved switch counts as a
 * request, and what set_login_item does to a fake item. The value of set_login_item is itself an
 * optional: it holds the state to return to if the change is undone, or nothing when there is
 * nothing to undo.
 */
#include <gtest/gtest.h>

#include "platform/fake/fake_login_item.h"
#include "settings/launch_at_login.h"

namespace quill::settings {
namespace {

namespace status = platform::login_status;

// There is no field for the unavailable note, because the test expects it to be the exact opposite
// of enabled.
struct Look {
    int status;
    bool on;
    bool enabled;
    bool approval;
};

class LoginSwitch : public ::testing::TestWithParam<Look> {};

TEST_P(LoginSwitch, ShowsTheStatus) {
    const Look& look = GetParam();
    LoginSwitchLook shown = login_switch_look(look.status);
    EXPECT_EQ(shown.on, look.on);
    EXPECT_EQ(shown.enabled, look.enabled);
    EXPECT_EQ(shown.approval_button, look.approval);
    EXPECT_EQ(shown.unavailable, !look.enabled);
}

// Waiting for approval shows the switch on and adds the approval button. The bare 4 gets the same
// look as kNotFound: off and disabled.
INSTANTIATE_TEST_SUITE_P(LaunchAtLogin, LoginSwitch,
                         ::testing::Values(Look{status::kNotRegistered, false, true, false},
                                           Look{status::kEnabled, true, true, false},
                                           Look{status::kRequiresApproval, true, true, true},
                                           // A build run from its build folder has nothing to start.
                                           Look{status::kNotFound, false, false, false}, Look{4, false, false, false}));

TEST(LaunchAtLogin, OnlyAChangedSwitchIsARequest) {
    EXPECT_EQ(login_change(false, false), LoginChange::None);
    EXPECT_EQ(login_change(true, true), LoginChange::None);
    EXPECT_EQ(login_change(false, true), LoginChange::SwitchOn);
    EXPECT_EQ(login_change(true, false), LoginChange::SwitchOff);
}

TEST(LaunchAtLogin, SetReturnsTheStateToGoBackTo) {
    platform::fake::FakeLoginItem item;
    // The item goes from off to on, so the state to return to is false. The next call finds it on
    // already and leaves the call count at 1; switching off then gives true.
    EXPECT_EQ(set_login_item(item, true).value(), std::optional<bool>(false));
    EXPECT_EQ(item.status_value, status::kEnabled);
    EXPECT_EQ(set_login_item(item, true).value(), std::nullopt) << "already on: nothing called";
    EXPECT_EQ(item.calls.size(), 1u);
    EXPECT_EQ(set_login_item(item, false).value(), std::optional<bool>(true));
}

TEST(LaunchAtLogin, AChangeReportedAsFailedThatHappenedHasNothingToUndo) {
    platform::fake::FakeLoginItem item;
    // The fake reports an error yet still ends up enabled. The status after the call decides, so
    // the result is a value, not an error, and it is empty.
    item.error = Error::plain("warning");
    EXPECT_EQ(set_login_item(item, true).value(), std::nullopt);
    EXPECT_EQ(item.status_value, status::kEnabled);
}

TEST(LaunchAtLogin, AwaitingApprovalCountsAsOn) {
    platform::fake::FakeLoginItem item;
    // Switching on now ends in kRequiresApproval instead of kEnabled, and the change from off
    // still counts as made.
    item.enabled_status = status::kRequiresApproval;
    EXPECT_EQ(set_login_item(item, true).value(), std::optional<bool>(false));
    EXPECT_TRUE(login_status_is_on(item.status_value));
}

}  // namespace
}  // namespace quill::settings
