// Auto-paste's consent through the RemoteDesktop portal, at the controller: a portal whose calls
// never return (tests/support/with-portal.sh, "hang") holds nothing up, and is given up on.
#include <gtest/gtest.h>

#include "app/controller.h"
#include "app/hint_line.h"
#include "app/linux_texts.h"
#include "controller_doubles.h"
#include "platform/portal/portal_double.h"
#include "platform/portal/remote_desktop.h"
#include "store/database.h"
#include "store/state.h"
#include "support/eventually.h"

namespace quill::app {
namespace {

using test::PortalDouble;

class PortalPaste : public ::testing::Test, protected test::ControllerDoubles {
protected:
    void SetUp() override {
        set_language(Language::English);
        PortalDouble::reset();
    }

    Controller& make() {
        auto history = store::open_history(dir.path());
        EXPECT_TRUE(history);
        EXPECT_TRUE(store::write_guide_progress(*history, 3));  // the guide has been dealt with
        auto preferences = store::load_preferences(*history);
        remote = platform::portal::RemoteDesktop::open(time, {});
        access = std::make_unique<platform::portal::PortalPasteAccess>(*remote);
        ControllerParts made = parts();
        made.paste_access = access.get();
        ControllerStart start{std::move(*history), *preferences};
        start.status_inbox = &inbox;
        controller = std::make_unique<Controller>(std::move(made), std::move(start));
        attach(*controller);
        return *controller;
    }

    std::unique_ptr<platform::portal::RemoteDesktop> remote;
    std::unique_ptr<platform::portal::PortalPasteAccess> access;
    std::unique_ptr<Controller> controller;
};

TEST_F(PortalPaste, ADesktopWhoseCallsNeverReturnFreezesNothingAndEndsUnanswered) {
    PortalDouble::set_answer("hang");
    make().post_action(action::kLaunch);
    // Not asked yet: the first paste will ask, so the hint does not call auto-paste off.
    EXPECT_EQ(access->consent(), platform::PasteConsent::NotAsked);
    EXPECT_EQ(controller->hint().en, linux_text::kHintKeys.en);

    // Check Again: the call goes out and nothing waits for its return.
    access->ask_again();
    EXPECT_EQ(access->consent(), platform::PasteConsent::Asking);
    ASSERT_TRUE(test::eventually([] { return PortalDouble::record("CreateSession").size() == 1u; }));
    controller->post_action(action::kToggleRecording);
    EXPECT_TRUE(controller->preferences().recording_paused);
    controller->post_action(action::kToggleRecording);
    EXPECT_FALSE(controller->preferences().recording_paused);
    bool open = panel.is_open();
    controller->post_action(action::kOpenHistory);
    EXPECT_NE(panel.is_open(), open);
    controller->post_action(action::kOpenHistory);
    EXPECT_EQ(panel.is_open(), open);
    EXPECT_EQ(access->consent(), platform::PasteConsent::Asking);

    // The time-out passes on the clock: no answer, copy only, said in the hint.
    time.advance(platform::portal::kSetUpTimeout);
    EXPECT_EQ(access->consent(), platform::PasteConsent::NoAnswer);
    EXPECT_FALSE(access->may_try_paste());
    EXPECT_EQ(controller->hint().en, linux_text::kHintNoAutoPaste.en);
}

}  // namespace
}  // namespace quill::app
