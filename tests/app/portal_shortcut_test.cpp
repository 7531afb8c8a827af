// The global shortcut through the GlobalShortcuts portal, end to end at the controller: the
// portal double (tests/support/with-portal.sh) binds the user's binding and emits Activated,
// which opens the panel as the X server's grab does. The desktop answers in its own time (on
// KDE and GNOME after a dialog): meanwhile the controller goes on with everything else.
#include <gtest/gtest.h>

#include "app/controller.h"
#include "app/fake/fake_windows.h"
#include "app/linux_texts.h"
#include "controller_doubles.h"
#include "platform/portal/portal_double.h"
#include "platform/portal/portal_hot_keys.h"
#include "platform/portal/portal_texts.h"
#include "store/database.h"
#include "store/state.h"
#include "support/eventually.h"

namespace quill::app {
namespace {

using test::PortalDouble;

class PortalShortcut : public ::testing::Test, protected test::ControllerDoubles {
protected:
    void SetUp() override {
        set_language(Language::English);
        PortalDouble::reset();
    }

    Controller& make(platform::HotKeyDesktop desktop) {
        auto history = store::open_history(dir.path());
        EXPECT_TRUE(history);
        EXPECT_TRUE(store::write_guide_progress(*history, 3));  // the guide has been dealt with
        auto preferences = store::load_preferences(*history);
        ControllerParts made = parts();
        made.hot_keys = [this]() -> Result<std::unique_ptr<platform::HotKeyService>> {
            auto keys = platform::portal::PortalHotKeys::open(time);
            if (!keys) return fail(keys.error());
            service = keys->get();
            return std::unique_ptr<platform::HotKeyService>(std::move(*keys));
        };
        made.hot_key_desktop = std::move(desktop);
        ControllerStart start{std::move(*history), *preferences};
        start.status_inbox = &inbox;
        controller = std::make_unique<Controller>(std::move(made), std::move(start));
        attach(*controller);
        return *controller;
    }

    // The main loop's socket notifier, by hand, until the desktop has answered.
    bool answered() {
        return test::eventually([&] {
            if (service != nullptr) service->dispatch_events();
            return !controller->shortcut().waiting();
        });
    }

    // The main loop's socket notifier, by hand.
    bool activated_opens(bool open) {
        return test::eventually([&] {
            if (service != nullptr) service->dispatch_events();
            return panel.is_open() == open;
        });
    }

    platform::HotKeyService* service = nullptr;
    std::unique_ptr<Controller> controller;
};

TEST_F(PortalShortcut, ActivatedTogglesThePanelAndTheDesktopsTriggerIsShown) {
    make({platform::HotKeyDesktop::Route::Portal, {}}).post_action(action::kLaunch);
    // Asked at launch; the launch did not wait for the answer.
    EXPECT_TRUE(controller->shortcut().waiting());
    ASSERT_TRUE(answered());
    ASSERT_TRUE(controller->shortcut().registered());
    auto bound = PortalDouble::record("BindShortcuts");
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0]["shortcuts"][0][1]["preferred_trigger"], "SHIFT+LOGO+v");
    EXPECT_EQ(controller->shortcut().desktop_trigger().value_or(""), "Shift+Meta+V");
    // The launch opened the panel (the guide was dealt with): the key closes it and opens it again.
    ASSERT_TRUE(panel.is_open());
    int opened = panel.opened;
    PortalDouble::activate(platform::portal::kOpenHistoryShortcut);
    EXPECT_TRUE(activated_opens(false));
    PortalDouble::activate(platform::portal::kOpenHistoryShortcut);
    EXPECT_TRUE(activated_opens(true));
    EXPECT_EQ(panel.opened, opened + 1);
}

// "silent" answers no request; "hang" does not even return the calls.
class PortalShortcutUnanswered : public PortalShortcut, public ::testing::WithParamInterface<const char*> {};

TEST_P(PortalShortcutUnanswered, ADesktopThatNeverAnswersFreezesNothingAndIsGivenUpOn) {
    PortalDouble::set_answer(GetParam());
    make({platform::HotKeyDesktop::Route::Portal, {}}).post_action(action::kLaunch);
    ASSERT_TRUE(test::eventually([] { return PortalDouble::record("CreateSession").size() == 1u; }));
    ShortcutKeeper& keeper = controller->shortcut();
    EXPECT_TRUE(keeper.waiting());
    EXPECT_FALSE(keeper.registered());
    // The launch went on to the panel, and the hint does not call the shortcut missing yet.
    EXPECT_TRUE(panel.is_open());
    EXPECT_NE(controller->hint().en, linux_text::kHintShortcutUnavailable.en);

    // Other actions are handled while the desktop is asked.
    controller->post_action(action::kToggleRecording);
    EXPECT_TRUE(controller->preferences().recording_paused);
    controller->post_action(action::kOpenHistory);
    EXPECT_FALSE(panel.is_open());
    controller->post_action(action::kOpenHistory);
    EXPECT_TRUE(panel.is_open());
    controller->post_action(action::kToggleRecording);
    EXPECT_FALSE(controller->preferences().recording_paused);
    service->dispatch_events();
    EXPECT_TRUE(keeper.waiting());

    // The time-out passes: given up on, said so, and not asked again every few seconds.
    time.advance(platform::portal::kBindTimeout);
    service->dispatch_events();
    EXPECT_FALSE(keeper.waiting());
    EXPECT_FALSE(keeper.registered());
    ASSERT_TRUE(keeper.refusal());
    EXPECT_EQ(keeper.refusal()->text().en, platform::portal::texts::kShortcutNoAnswer.en);
    EXPECT_EQ(controller->hint().en, linux_text::kHintShortcutUnavailable.en);
    time.advance(kRetryInterval * 5);
    service->dispatch_events();
    EXPECT_EQ(PortalDouble::record("CreateSession").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalShortcutUnanswered, ::testing::Values("silent", "hang"));

// The user's refusal in the desktop's dialog, and a portal that rejects the call itself.
struct Refusal {
    const char* answer;
    TextPair said;
    std::size_t bindings_asked;
};

class PortalShortcutRefused : public PortalShortcut, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PortalShortcutRefused, ARefusalIsShownAndNotAskedAgain) {
    PortalDouble::set_answer(GetParam().answer);
    make({platform::HotKeyDesktop::Route::Portal, {}}).post_action(action::kLaunch);
    ASSERT_TRUE(answered());
    ShortcutKeeper& keeper = controller->shortcut();
    EXPECT_FALSE(keeper.registered());
    ASSERT_TRUE(keeper.refusal());
    EXPECT_EQ(keeper.refusal()->text().en, GetParam().said.en);
    EXPECT_EQ(controller->hint().en, linux_text::kHintShortcutUnavailable.en);
    time.advance(kRetryInterval * 5);
    service->dispatch_events();
    EXPECT_EQ(PortalDouble::record("CreateSession").size(), 1u);
    EXPECT_EQ(PortalDouble::record("BindShortcuts").size(), GetParam().bindings_asked);
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalShortcutRefused,
                         ::testing::Values(Refusal{"refuse", platform::portal::texts::kShortcutRefused, 1},
                                           Refusal{"reject", platform::portal::texts::kPortalRefusedCall, 0}));

TEST_F(PortalShortcut, ANewBindingSavedInSettingsIsBoundAgainAndActivates) {
    make({platform::HotKeyDesktop::Route::Portal, {}}).post_action(action::kLaunch);
    ASSERT_TRUE(answered());
    ShortcutKeeper& keeper = controller->shortcut();
    ASSERT_TRUE(keeper.registered());
    int told = 0;
    keeper.on_desktop_answer = [&] { ++told; };

    // The save: the recorder lets the keys go and takes them back, then the new binding.
    keeper.pause();
    keeper.resume();
    EXPECT_TRUE(keeper.registered());
    EXPECT_EQ(PortalDouble::record("BindShortcuts").size(), 1u);
    const shortcut::ShortcutBinding ctrl_alt_h{{.control = true, .option = true}, 4};
    auto candidate = keeper.register_candidate(ctrl_alt_h);
    ASSERT_TRUE(candidate) << candidate.error().chain();
    keeper.adopt(*candidate);
    EXPECT_TRUE(keeper.waiting());
    EXPECT_FALSE(keeper.desktop_trigger());
    ASSERT_TRUE(answered());
    ASSERT_TRUE(keeper.registered());
    EXPECT_GE(told, 2);  // asked, then answered

    auto bound = PortalDouble::record("BindShortcuts");
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[1]["shortcuts"][0][1]["preferred_trigger"], "CTRL+ALT+h");
    EXPECT_EQ(keeper.desktop_trigger().value_or(""), "Ctrl+Alt+H");
    ASSERT_TRUE(panel.is_open());
    PortalDouble::activate(platform::portal::kOpenHistoryShortcut);
    EXPECT_TRUE(activated_opens(false));
    keeper.on_desktop_answer = nullptr;
}

TEST_F(PortalShortcut, AWithdrawnCandidateGivesTheDesktopTheBindingInForceBack) {
    make({platform::HotKeyDesktop::Route::Portal, {}}).post_action(action::kLaunch);
    ASSERT_TRUE(answered());
    ShortcutKeeper& keeper = controller->shortcut();
    const shortcut::ShortcutBinding ctrl_alt_h{{.control = true, .option = true}, 4};
    auto candidate = keeper.register_candidate(ctrl_alt_h);
    ASSERT_TRUE(candidate);
    // The save failed after the registration: the desktop is asked for the old one again.
    keeper.withdraw(*candidate);
    EXPECT_EQ(keeper.binding(), shortcut::kDefaultBinding);
    ASSERT_TRUE(answered());
    ASSERT_TRUE(keeper.registered());
    // The candidate's session was let go before it bound anything.
    EXPECT_EQ(PortalDouble::record("CreateSession").size(), 3u);
    auto bound = PortalDouble::record("BindShortcuts");
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[1]["shortcuts"][0][1]["preferred_trigger"], "SHIFT+LOGO+v");
    EXPECT_EQ(keeper.desktop_trigger().value_or(""), "Shift+Meta+V");
}

TEST_F(PortalShortcut, WhereOnlyTheCompositorBindsNothingIsRegisteredOrMissing) {
    platform::HotKeyDesktop desktop{platform::HotKeyDesktop::Route::Compositor,
                                    [](const platform::HotKeyCombo&) -> std::optional<std::string> {
                                        return "bindsym Shift+Mod4+v exec quillstack";
                                    }};
    make(desktop).post_action(action::kLaunch);
    EXPECT_FALSE(controller->shortcut().registered());
    EXPECT_TRUE(PortalDouble::record("CreateSession").empty());
    EXPECT_EQ(controller->shortcut().compositor_line().value_or(""), "bindsym Shift+Mod4+v exec quillstack");
    // The hint does not call the shortcut unavailable: the compositor has it.
    EXPECT_NE(controller->hint().en, linux_text::kHintShortcutUnavailable.en);
    // Nor is it retried: there is nothing to register, and a retry would wake the idle
    // application every few seconds for good.
    EXPECT_EQ(time.running(kRetryInterval), 0u);
    time.advance(3 * kRetryInterval);
    EXPECT_EQ(time.running(kRetryInterval), 0u);
    EXPECT_FALSE(controller->shortcut().registered());
}

}  // namespace
}  // namespace quill::app
