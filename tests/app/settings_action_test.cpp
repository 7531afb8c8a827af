/*
 * Drives the settings action through the controller's dispatcher and checks what closing, saving,
 * a language change and a restart do to the preferences, the appearance, the panel, the guide and
 * the focus. Doubles stand in for the windows and the desktop and record what they were asked. The
 * setup builds a controller over a history in a temporary directory, attaches it to the doubles
 * and has the action claim its command. A test then sets the window's answer, or leaves it unset
 * for a window closed without saving, dispatches the command and reads the records.
 */
#include "app/settings_action.h"

#include <gtest/gtest.h>

#include "app/fake/fake_windows.h"
#include "controller_doubles.h"
#include "store/database.h"

namespace quill::app {
namespace {

// "Settings…" over a controller whose windows are doubles; the settings window's answer is
// set by each test.
class SettingsActionTest : public ::testing::Test, protected test::ControllerDoubles {
protected:
    void SetUp() override {
        set_language(Language::English);
        auto history = store::open_history(dir.path());
        ASSERT_TRUE(history);
        ControllerStart start{std::move(*history), store::Preferences{}};
        start.status_inbox = &inbox;
        controller = std::make_unique<Controller>(parts(), std::move(start));
        attach(*controller);
        action = std::make_unique<SettingsAction>(*controller);
        action->claim();
        // A fatal failure here skips the test body, so an unclaimed command is reported as such
        // and not as a wrong outcome later.
        ASSERT_TRUE(controller->dispatcher().handles(action::kSettings));
    }

    // Has to come before the dispatch that should receive it. A test that passes preferences alone
    // saves a default appearance and asks for no restart.
    void save(store::Preferences preferences, AppearanceSettings appearance = {}, bool restart = false) {
        settings.next = SettingsOutcome{SavedSettings{std::move(preferences), appearance, restart}};
    }

    // Declared before the action, which is built on it, so that the action is destroyed first.
    // Both go before the doubles, because those live in a base class.
    std::unique_ptr<Controller> controller;
    std::unique_ptr<SettingsAction> action;
};

TEST_F(SettingsActionTest, TheWindowGetsTheControllersState) {
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    ASSERT_EQ(settings.runs.size(), 1u);
    // Addresses are compared, so a copy of the store or of the shortcut would not do: the window
    // works on the controller's own.
    EXPECT_EQ(settings.runs[0].store, &controller->store());
    EXPECT_EQ(settings.runs[0].shortcut, &controller->shortcut());
    EXPECT_EQ(settings.runs[0].history_folder, std::filesystem::canonical(dir.path()));
}

TEST_F(SettingsActionTest, ClosingWithoutSavingRereadsTheStoredPreferences) {
    store::Preferences raised;
    raised.clip_limit = 5000;
    // Committed straight to the store, past a controller that was started with default
    // preferences. The 5000 reaches the controller by the reread after the window closes.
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
    // Read from the stored defaults, as the theme has to be kept as well as applied to the running
    // desktop.
    EXPECT_EQ(read_appearance({defaults}).theme, ThemeSetting::Dark);
}

TEST_F(SettingsActionTest, ALanguageChangeRelaunches) {
    save({}, {LanguageSetting::Ukrainian, ThemeSetting::System});
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(desktop.relaunches, std::vector<std::string>{"--resume-after-language-change"});
    EXPECT_EQ(read_appearance({defaults}).language, LanguageSetting::Ukrainian) << "stored before the relaunch";
}

// The relaunch in the new language comes back where the language was chosen: the settings
// window on its Appearance tab, not the history panel; the window opens on General after that.
TEST_F(SettingsActionTest, AfterALanguageChangeTheSettingsWindowOpensAgainOnAppearance) {
    // The action goes before the controller it was built on. The controller took over the history,
    // so it goes before the same directory is opened again, this time with the resume flag set at
    // the start.
    action.reset();
    controller.reset();
    auto history = store::open_history(dir.path());
    ASSERT_TRUE(history);
    ControllerStart start{std::move(*history), store::Preferences{}};
    start.status_inbox = &inbox;
    start.resumed_after_language_change = true;
    controller = std::make_unique<Controller>(parts(), std::move(start));
    attach(*controller);
    action = std::make_unique<SettingsAction>(*controller);
    action->claim();
    ASSERT_TRUE(controller->dispatcher().handles(action::kSettings));

    controller->post_action(action::kLaunch);
    ASSERT_EQ(settings.runs.size(), 1u);
    EXPECT_EQ(settings.runs[0].tab, SettingsTab::Appearance);
    EXPECT_EQ(panel.opened, 0);
    EXPECT_FALSE(guide.is_open());
    controller->post_action(action::kSettings);
    // The resume flag counts for one opening: the first run shows Appearance, the second is back
    // on General.
    ASSERT_EQ(settings.runs.size(), 2u);
    EXPECT_EQ(settings.runs[1].tab, SettingsTab::General);
}

TEST_F(SettingsActionTest, SaveAndRestartRelaunchesAfterThePasteGrant) {
    save({}, {LanguageSetting::English, ThemeSetting::System}, true);
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    // The whole list is compared, so there is exactly one relaunch, and the restart request
    // decides its argument even though a language is saved along with it.
    EXPECT_EQ(desktop.relaunches, std::vector<std::string>{"--resume-after-paste-grant"});
}

TEST_F(SettingsActionTest, ThePanelMovesToItsNewEdge) {
    ASSERT_TRUE(controller->open_panel());
    platform::FrontApp editor;
    editor.pid = 4242;
    // Set after the panel opened, so that the reopening at the new edge is what could overwrite
    // it.
    controller->set_previous_application(editor);
    store::Preferences preferences;
    preferences.panel_at_bottom = true;
    save(preferences);
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(panel.edge, PanelEdge::Bottom);
    // One opening from the start of the test and one from the move to the bottom edge.
    EXPECT_EQ(panel.opened, 2);
    ASSERT_TRUE(controller->previous_application());
    EXPECT_EQ(controller->previous_application()->pid, 4242) << "the paste still goes where it would have";
    EXPECT_EQ(panel.reloads.back(), ListReload::KeepingPosition);
}

// The window in front when "Settings…" was chosen has the focus again afterwards, saved or not.
TEST_F(SettingsActionTest, TheWindowInFrontBeforeGetsTheFocusBack) {
    const platform::AppWindow editor{0x600001, 7777, "Gedit", "gedit"};
    desktop.front = editor;
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    save(store::Preferences{});
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    // One entry from the window closed without an answer, one from the saved run.
    EXPECT_EQ(desktop.focus_given_back, (std::vector<platform::AppWindow>{editor, editor}));
    // With none in front but our own, nothing is handed back.
    desktop.front.reset();
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(desktop.focus_given_back.size(), 2u);
}

TEST_F(SettingsActionTest, AnOpenGuideStepsAsideAndComesBack) {
    // A window is in front on purpose: without one, an empty list of focus returns would prove
    // nothing about the guide.
    desktop.front = platform::AppWindow{0x600001, 7777, "Gedit", "gedit"};
    ASSERT_TRUE(guide.show());
    ASSERT_TRUE(controller->dispatcher().dispatch(action::kSettings));
    EXPECT_EQ(guide.hidden, 1);
    // The first showing is the test's own, the second is the action bringing the guide back.
    EXPECT_EQ(guide.shown, 2);
    // The guide takes the focus, not the window that was in front.
    EXPECT_TRUE(desktop.focus_given_back.empty());
}

TEST_F(SettingsActionTest, AFailedRelaunchIsTheActionsError) {
    desktop.fail_relaunch = Error::plain("exec failed");
    // The language change is what leads to the relaunch, whose error then has to travel back
    // through the dispatcher.
    save({}, {LanguageSetting::Ukrainian, ThemeSetting::System});
    auto done = controller->dispatcher().dispatch(action::kSettings);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "exec failed");
}

}  // namespace
}  // namespace quill::app
