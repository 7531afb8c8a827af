#include "app/settings_action.h"

#include <gtest/gtest.h>

#include "app/fake/fake_windows.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_hot_keys.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/stepped_time.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace quill::app {
namespace {

// "Settings…" over a controller whose windows are doubles; the settings window's answer is
// set by each test.
class SettingsActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_language(Language::English);
        auto history = store::open_history(dir.path());
        ASSERT_TRUE(history);
        auto [sender, receiver] = Channel<std::string>::make(8);
        status = std::move(sender);
        inbox = std::move(receiver);
        ControllerParts parts;
        parts.clock = &time;
        parts.timers = &time;
        parts.desktop = &desktop;
        parts.dialogs = &dialogs;
        parts.status_item = &tray;
        parts.paste_access = &paste_access;
        parts.defaults = &defaults;
        parts.hot_keys = hot_keys.factory();
        ControllerStart start{std::move(*history), store::Preferences{}};
        start.status_inbox = &inbox;
        controller = std::make_unique<Controller>(std::move(parts), std::move(start));
        controller->attach({&panel, &settings, &guide, &import});
        action = std::make_unique<SettingsAction>(*controller);
        ASSERT_TRUE(action->claim());
    }

    void save(store::Preferences preferences, AppearanceSettings appearance = {}, bool restart = false) {
        settings.next = SettingsOutcome{SavedSettings{std::move(preferences), appearance, restart}};
    }

    test::TempDir dir;
    platform::fake::SteppedTime time;
    platform::fake::FakeDialogs dialogs;
    platform::fake::FakePasteAccess paste_access{true};
    platform::fake::FakeUserDefaults defaults;
    platform::fake::FakeHotKeyDesktop hot_keys;
    fake::FakeDesktop desktop;
    fake::FakeStatusItem tray;
    fake::FakePanel panel;
    fake::FakeSettings settings;
    fake::FakeGuide guide;
    fake::FakeImport import;
    Channel<std::string>::Sender status;
    Channel<std::string>::Receiver inbox;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<SettingsAction> action;
};

TEST_F(SettingsActionTest, TheWindowGetsTheControllersState) {
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    ASSERT_EQ(settings.runs.size(), 1u);
    EXPECT_EQ(settings.runs[0].store, &controller->store());
    EXPECT_EQ(settings.runs[0].shortcut, &controller->shortcut());
    EXPECT_EQ(settings.runs[0].history_folder, std::filesystem::canonical(dir.path()));
}

TEST_F(SettingsActionTest, ClosingWithoutSavingRereadsTheStoredPreferences) {
    store::Preferences raised;
    raised.clip_limit = 5000;
    auto saving = store::save_settings(controller->store(), raised, std::nullopt);
    ASSERT_TRUE(saving && saving->commit());
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(controller->preferences().clip_limit, 5000u);
    EXPECT_TRUE(desktop.relaunches.empty());
}

TEST_F(SettingsActionTest, OnlyTheThemeChangedAppliesAtOnce) {
    store::Preferences preferences;
    preferences.clip_limit = 250;
    save(preferences, {LanguageSetting::System, ThemeSetting::Dark});
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(desktop.themes, std::vector<ThemeSetting>{ThemeSetting::Dark});
    EXPECT_TRUE(desktop.relaunches.empty());
    EXPECT_EQ(controller->appearance().theme, ThemeSetting::Dark);
    EXPECT_EQ(controller->preferences().clip_limit, 250u);
    EXPECT_EQ(read_appearance({defaults}).theme, ThemeSetting::Dark);
}

TEST_F(SettingsActionTest, ALanguageChangeRelaunches) {
    save({}, {LanguageSetting::Ukrainian, ThemeSetting::System});
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(desktop.relaunches, std::vector<std::string>{"--resume-after-language-change"});
    EXPECT_EQ(read_appearance({defaults}).language, LanguageSetting::Ukrainian) << "stored before the relaunch";
}

TEST_F(SettingsActionTest, SaveAndRestartRelaunchesAfterThePasteGrant) {
    save({}, {LanguageSetting::English, ThemeSetting::System}, true);
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(desktop.relaunches, std::vector<std::string>{"--resume-after-paste-grant"});
}

TEST_F(SettingsActionTest, ThePanelMovesToItsNewEdge) {
    ASSERT_TRUE(controller->open_panel());
    platform::FrontmostApp editor;
    editor.pid = 4242;
    controller->set_previous_application(editor);
    store::Preferences preferences;
    preferences.panel_at_bottom = true;
    save(preferences);
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(panel.edge, PanelEdge::Bottom);
    EXPECT_EQ(panel.opened, 2);
    ASSERT_TRUE(controller->previous_application());
    EXPECT_EQ(controller->previous_application()->pid, 4242) << "the paste still goes where it would have";
    EXPECT_EQ(panel.reloads.back(), ListReload::KeepingPosition);
}

TEST_F(SettingsActionTest, AnOpenGuideStepsAsideAndComesBack) {
    ASSERT_TRUE(guide.show());
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(guide.hidden, 1);
    EXPECT_EQ(guide.shown, 2);
}

TEST_F(SettingsActionTest, AFailedRelaunchIsTheActionsError) {
    desktop.fail_relaunch = Error::plain("exec failed");
    save({}, {LanguageSetting::Ukrainian, ThemeSetting::System});
    auto done = controller->dispatcher().dispatch(action::kSettings);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "exec failed");
}

}  // namespace
}  // namespace quill::app
