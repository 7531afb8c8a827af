// The global shortcut through the GlobalShortcuts portal, end to end at the controller: the
// portal double (tests/support/with-portal.sh) binds the user's binding and emits Activated,
// which opens the panel as the X server's grab does.
#include <gtest/gtest.h>

#include "app/controller.h"
#include "app/fake/fake_windows.h"
#include "app/linux_texts.h"
#include "controller_doubles.h"
#include "platform/portal/portal_double.h"
#include "platform/portal/portal_hot_keys.h"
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
            auto keys = platform::portal::PortalHotKeys::open();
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
}

}  // namespace
}  // namespace quill::app
