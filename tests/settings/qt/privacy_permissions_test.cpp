/*
 * Drives the settings window's Privacy, Permissions and General tabs through scripted steps over
 * fake desktop services, and checks the words and controls the user meets. A test first sets up
 * the fakes, the stored preferences or the shortcut keeper, then passes run a lambda that works on
 * the open dialog and ends it by rejecting it, saving or asking for a restart. What must hold
 * after the window has closed, such as saved preferences, alerts and stopped probes, is checked
 * once run has returned. Polling and time limits follow the stepped clock, so a test advances it
 * instead of waiting.
 */
#include <QFontInfo>
#include <QTest>

#include "app/linux_texts.h"
#include "clip/privacy.h"
#include "settings/settings_texts.h"
#include "settings_fixture.h"

namespace quill::settings::qt {
namespace {

using platform::PasteProbe;
using test::SettingsWindowTest;

// Reads the first column from top to bottom, so the result keeps the table's order and its
// repeated names. Each row needs an item there, as it is used without a null check; a table
// without rows gives an empty list.
QStringList rows(const QTableWidget& table) {
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row) names << table.item(row, 0)->text();
    return names;
}

// The rows of the default list of ignored applications.
constexpr int kDefaults = 20;

// Two applications are installed, and Text Editor is the first of them, so a list answer of index
// 0 picks it.
class PrivacyTab : public SettingsWindowTest {
protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        applications.apps = {
            {"org.gnome.gedit", "Text Editor", "", "/usr/share/applications/org.gnome.gedit.desktop"},
            {"org.keepassxc.KeePassXC", "KeePassXC", "", "/usr/share/applications/org.keepassxc.KeePassXC.desktop"},
        };
        // This one is known by its file alone and is not in the installed list, so a test reaches
        // it through the file chooser.
        applications.files["/home/me/tool.desktop"] = {"tool", "My Tool", "", "/home/me/tool.desktop"};
    }
};

TEST_F(PrivacyTab, StoredIdsShowTheirNamesOrThemselves) {
    run({[](SettingsDialog& d) {
        QTableWidget& table = *d.ignored_table();
        // Names repeat because several stored ids belong to one application. Rows 4 and 5 both
        // read KeePassXC, and the tooltips checked below, which carry the ids, tell them apart.
        EXPECT_EQ(rows(table),
                  (QStringList{"1Password",      "1Password 7",        "Bitwarden",          "Passwords",
                               "KeePassXC",      "KeePassXC",          "KeePassXC (Snap)",   "KeePass 2",
                               "Bitwarden",      "Bitwarden (Snap)",   "1Password",          "1Password (Flatpak)",
                               "Secrets",        "Passwords and Keys", "Passwords and Keys", "Passwords and Keys",
                               "KWalletManager", "KWalletManager",     "KWalletManager",     "Enpass"}));
        EXPECT_EQ(table.item(4, 0)->toolTip(), "org.keepassxc.keepassxc");
        EXPECT_EQ(table.item(5, 0)->toolTip(), "keepassxc");
        // No row has been selected yet, so there is nothing to remove.
        EXPECT_FALSE(d.remove_app()->isEnabled());
        d.reject();
    }});
}

TEST_F(PrivacyTab, AddingFromTheListAndFromAFileThenRemoving) {
    // A list answer holds the chosen row indexes and whether the extra button was pressed. The
    // first click on Add thus picks row 0, Text Editor; the second picks no row and goes on to the
    // file chooser, which gives the queued path.
    dialogs.set_next_list_answer(platform::ListAnswer{{0}, false});
    dialogs.set_next_list_answer(platform::ListAnswer{{}, true});
    dialogs.set_next_open_files({"/home/me/tool.desktop"});
    auto outcome = run({[](SettingsDialog& d) {
        d.add_apps()->click();
        QTableWidget& table = *d.ignored_table();
        // The defaults fill rows 0 to 19, so the added application lands at index 20. It becomes
        // the current row, which is why Remove is enabled at once.
        EXPECT_EQ(table.rowCount(), kDefaults + 1);
        EXPECT_EQ(table.item(kDefaults, 0)->text(), "Text Editor");
        EXPECT_EQ(table.currentRow(), kDefaults);
        EXPECT_TRUE(d.remove_app()->isEnabled());
        d.add_apps()->click();
        EXPECT_EQ(table.item(kDefaults + 1, 0)->text(), "My Tool");
        table.selectRow(0);
        d.remove_app()->click();
        // Removing row 0 moves the second entry up into its place, and the selection stays on row
        // 0, so a user can press Remove again without selecting anew.
        EXPECT_EQ(table.item(0, 0)->text(), "1Password 7");
        // value(0) gives an invalid index with row -1 when nothing is selected, so a lost
        // selection fails the check instead of reading past the list.
        EXPECT_EQ(table.selectionModel()->selectedRows().value(0).row(), 0);
        d.save_button()->click();
    }});
    ASSERT_FALSE(outcome.cancelled());
    // The list is stored as ids with a newline between them. Cutting just past the first newline
    // drops the first id, the one removed above; the two added ids then follow at the end, in the
    // order they were added.
    std::string_view defaults_but_first = clip::kDefaultIgnoredApps.substr(clip::kDefaultIgnoredApps.find('\n') + 1);
    EXPECT_EQ(store::load_preferences(history()).value().ignored_apps,
              std::string(defaults_but_first) + "\norg.gnome.gedit\ntool");
    // The first dialog shown is the list chooser of the first click, with one row for each of the
    // two installed applications.
    auto* list = std::get_if<platform::ListChoice>(&dialogs.shown[0]);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rows.size(), 2u);
    EXPECT_EQ(list->extra_button, "Choose a .desktop File…");
}

TEST_F(PrivacyTab, AFileThatIsNoApplicationAddsNothing) {
    dialogs.set_next_list_answer(platform::ListAnswer{{}, true});
    // The first file is a known application and the second is not. The row count stays at the
    // defaults, so one unusable file keeps the good one from being added too.
    dialogs.set_next_open_files({"/home/me/tool.desktop", "/home/me/notes.desktop"});
    run({[](SettingsDialog& d) {
        d.add_apps()->click();
        EXPECT_EQ(d.ignored_table()->rowCount(), kDefaults);
        d.reject();
    }});
    EXPECT_EQ(alert_texts(),
              std::vector<std::string>{"Couldn’t Add App | The selected app has no usable bundle identifier."});
}

TEST_F(PrivacyTab, AListAlreadyFullRefusesMore) {
    store::Preferences full;
    // One id that takes up the whole byte limit: the list is full although it has a single row,
    // because the limit is on bytes and not on entries.
    full.ignored_apps = std::string(store::kIgnoredAppsMaxBytes, 'a');
    auto saved = store::save_settings(history(), full, std::nullopt);
    // Committed before the window opens, so that the dialog starts with the full list.
    ASSERT_TRUE(saved && saved->commit());
    dialogs.set_next_list_answer(platform::ListAnswer{{0}, false});
    run({[](SettingsDialog& d) {
        d.add_apps()->click();
        EXPECT_EQ(d.ignored_table()->rowCount(), 1);
        d.reject();
    }});
    EXPECT_EQ(alert_texts(),
              std::vector<std::string>{"Couldn’t Add App | The list is full. Remove an app and try again."});
}

TEST_F(SettingsWindowTest, PermissionsAreAskedOnlyWhenTheTabIsShown) {
    paste.allowed = false;
    run({[&](SettingsDialog& d) {
        EXPECT_EQ(probes.started, 0) << "another tab is selected";
        // Index 3 is the Permissions tab. Selecting it is what starts the probe, and one selection
        // starts exactly one.
        d.tabs()->setCurrentIndex(3);
        EXPECT_EQ(probes.started, 1);
        EXPECT_EQ(d.permissions().headline()->text(), "Some permissions need attention");
        EXPECT_EQ(d.permissions().auto_paste_row().status->text(), "The X server has no XTest, so keys can’t be sent");
        // isVisibleTo asks whether the button would show once the dialog does. Widgets on an
        // unselected tab count as hidden, so the tab has to be selected before such a check means
        // anything.
        EXPECT_FALSE(d.permissions().auto_paste_row().button->isVisibleTo(&d));
        d.reject();
    }});
    EXPECT_EQ(probes.running, 0) << "a probe never outlives the window";
}

TEST_F(SettingsWindowTest, CopyOnlyTickedButNotSavedNeedsNoAutoPaste) {
    paste.allowed = false;
    run({[&](SettingsDialog& d) {
        // Ticked before the tab is selected and not saved: the permissions follow the checkbox as
        // it stands, not the stored preference. Without the tick the missing access would start a
        // probe, as in the test above.
        d.copy_only()->setChecked(true);
        d.tabs()->setCurrentIndex(3);
        EXPECT_EQ(probes.started, 0);
        EXPECT_EQ(d.permissions().auto_paste_row().status->text(), "Not needed in copy-only mode");
        EXPECT_EQ(d.permissions().headline()->text(), "All required permissions are available");
        d.reject();
    }});
}

TEST_F(SettingsWindowTest, AGrantSeenByTheProbeOffersSaveAndRestart) {
    paste.allowed = false;
    auto outcome = run({[&](SettingsDialog& d) {
        d.tabs()->setCurrentIndex(3);
        // The probe has been running since the tab was selected. Its answer is noticed when the
        // stepped clock lets the window's timer poll, hence the advance. paste.allowed stays false
        // meanwhile: the grant is seen by the probe and not yet by the running application, so the
        // row offers a restart.
        probes.answer = PasteProbe::State::Granted;
        time.advance(std::chrono::milliseconds(100));
        const auto& row = d.permissions().auto_paste_row();
        EXPECT_EQ(row.status->text(), "Access granted. Restart to enable auto-paste.");
        EXPECT_TRUE(row.button->isVisibleTo(&d));
        EXPECT_EQ(row.button->text(), "Save and Restart");
        EXPECT_EQ(row.button->accessibleName(), "Save and Restart — Auto-paste into the selected field");
        EXPECT_EQ(time.running(), 0u) << "the probe timer stopped";
        // An edit left unsaved on another tab, to show that the restart button saves the whole
        // window first.
        d.limit(settings::Limit::Clips).field()->setText("50");
        row.button->click();
    }});
    ASSERT_FALSE(outcome.cancelled());
    // The window does not restart anything here; it passes the wish on in its outcome.
    EXPECT_TRUE(outcome.saved->restart_after_paste_grant);
    EXPECT_EQ(store::load_preferences(history()).value().clip_limit, 50u) << "saved before the restart";
}

TEST_F(SettingsWindowTest, AProbeThatHangsIsKilledAfterThreeSeconds) {
    paste.allowed = false;
    run({[&](SettingsDialog& d) {
        d.tabs()->setCurrentIndex(3);
        // The two advances stand on either side of the limit: at 2900 ms the probe still runs, at
        // 3100 ms it is gone. The row then reads as it does without access.
        time.advance(std::chrono::milliseconds(2900));
        EXPECT_EQ(probes.running, 1);
        time.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(probes.running, 0);
        EXPECT_EQ(d.permissions().auto_paste_row().status->text(), "The X server has no XTest, so keys can’t be sent");
        d.reject();
    }});
}

// GNOME and KDE on Wayland: the desktop portal's dialog is the permission, and Check Again asks it.
TEST_F(SettingsWindowTest, ThePortalsConsentAndCheckAgain) {
    // With asked set, the fake stands for a desktop that gives consent in a dialog of its own. The
    // tests above leave it unset and go through the probe.
    paste.asked = platform::PasteConsent::Refused;
    // Because the consent does not persist, the granted text below speaks of this session.
    paste.persists = false;
    run({[&](SettingsDialog& d) {
        d.tabs()->setCurrentIndex(3);
        const auto& row = d.permissions().auto_paste_row();
        EXPECT_EQ(row.status->text().toStdString(), settings::texts::kConsentRefused.en);
        EXPECT_EQ(d.permissions().headline()->text(), "Some permissions need attention");
        d.permissions().check_again()->click();
        // One click makes one request, and the row turns from refused to asking at once, before
        // the clock has moved.
        EXPECT_EQ(paste.asks, 1);
        EXPECT_EQ(row.status->text().toStdString(), settings::texts::kConsentAsking.en);
        // The answer changes in the fake alone; the row follows when the advance lets the timer
        // poll.
        paste.asked = platform::PasteConsent::Granted;
        time.advance(std::chrono::milliseconds(100));
        EXPECT_EQ(row.status->text().toStdString(), settings::texts::kConsentGrantedThisSession.en);
        EXPECT_EQ(d.permissions().headline()->text(), "All required permissions are available");
        EXPECT_EQ(time.running(), 0u) << "the answer is in: no timer left";
        EXPECT_EQ(probes.started, 0) << "no probe process where the desktop asks";
        d.reject();
    }});
}

TEST_F(SettingsWindowTest, WhereOnlyTheCompositorBindsKeysTheGeneralTabSaysHow) {
    // This route can't register a key, so the keeper gets a function that writes the line for the
    // compositor's configuration. The fake returns the same line for whatever combination it is
    // given, which lets the test compare the whole text.
    keeper->set_desktop({platform::HotKeyDesktop::Route::Compositor,
                         [](const platform::HotKeyCombo&) -> std::optional<std::string> {
                             return "bindsym Shift+Mod4+v exec quillstack";
                         }});
    run({[&](SettingsDialog& d) {
        EXPECT_FALSE(d.recorder()->isVisibleTo(&d));
        // Fatal, as the label is used next; on the portal route tested further down it is null.
        ASSERT_NE(d.compositor_binding(), nullptr);
        EXPECT_TRUE(d.compositor_binding()->isVisibleTo(&d));
        EXPECT_EQ(d.compositor_binding()->text().toStdString(),
                  fill(app::linux_text::kBindInCompositorLine.get(), {"bindsym Shift+Mod4+v exec quillstack"}));
        EXPECT_FALSE(d.shortcut_unavailable()->isVisibleTo(&d));
        d.reject();
    }});
}

TEST_F(SettingsWindowTest, TheLongestCompositorLineShowsWholeInBothLanguages) {
    keeper->set_desktop(
        {platform::HotKeyDesktop::Route::Compositor, [](const platform::HotKeyCombo&) -> std::optional<std::string> {
             return "riverctl map normal Super+Shift V spawn quillstack";
         }});
    // The language is set before run, and each pass opens a window of its own in that language.
    for (Language language : {Language::English, Language::Ukrainian}) {
        set_language(language);
        run({[&](SettingsDialog& d) {
            QLabel& label = *d.compositor_binding();
            // The text is measured as wrapped to the label's real width, with no limit on height,
            // and that height must fit the room the layout gave. Text that would be cut off fails
            // here although the label's string is complete.
            QRect room = label.contentsRect();
            QRect needed =
                label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 0), Qt::TextWordWrap, label.text());
            EXPECT_LE(needed.height(), room.height()) << label.text().toStdString();
            // Keeps the fit above from being won by shrinking the font.
            EXPECT_GE(QFontInfo(label.font()).pixelSize(), 10) << "still readable";
            d.reject();
        }});
    }
    // The language outlives the window, so English is put back for the tests that follow.
    set_language(Language::English);
}

TEST_F(SettingsWindowTest, ThePortalsAnswerIsShownUnderTheRecorder) {
    // The label named shortcut_unavailable also carries good news: here it shows the keys the
    // desktop chose, with the recorder still in view.
    hot_keys.trigger_text = "Meta+Shift+V";
    run({[&](SettingsDialog& d) {
        EXPECT_TRUE(d.recorder()->isVisibleTo(&d));
        EXPECT_EQ(d.compositor_binding(), nullptr);
        EXPECT_TRUE(d.shortcut_unavailable()->isVisibleTo(&d));
        EXPECT_EQ(d.shortcut_unavailable()->text().toStdString(), "The desktop bound it as Meta+Shift+V");
        d.reject();
    }});
}

// The keeper of a desktop that answers later, its binding asked for.
class PortalSettingsTest : public SettingsWindowTest {
protected:
    // The old keeper goes first, before the fake switches to late answers. The route is set before
    // registering, and registering then succeeds while still waiting, which is the state the tests
    // start from. A test sets trigger_text or its answer itself.
    void portal_keeper() {
        keeper.reset();
        hot_keys.answers_later = true;
        keeper = std::make_unique<app::ShortcutKeeper>(shortcut::kDefaultBinding, hot_keys.factory());
        keeper->set_desktop({platform::HotKeyDesktop::Route::Portal, {}});
        ASSERT_TRUE(keeper->register_in_force());
        ASSERT_TRUE(keeper->waiting());
    }
};

TEST_F(PortalSettingsTest, WhileTheDesktopIsAskedTheTabSaysSoThenShowsItsAnswer) {
    hot_keys.trigger_text = "Meta+Shift+V";
    portal_keeper();
    run({[&](SettingsDialog& d) {
        EXPECT_TRUE(d.recorder()->isVisibleTo(&d));
        EXPECT_TRUE(d.shortcut_unavailable()->isVisibleTo(&d));
        EXPECT_EQ(d.shortcut_unavailable()->text().toStdString(), app::linux_text::kWaitingForDesktop.en);
        // The answer arrives while the window is open.
        hot_keys.answer({});
        // The open dialog changes its text without being reopened, so the keeper must have told
        // it; the check after run makes sure that this callback is cleared when the window goes.
        EXPECT_EQ(d.shortcut_unavailable()->text().toStdString(), "The desktop bound it as Meta+Shift+V");
        EXPECT_TRUE(keeper->registered());
        d.reject();
    }});
    // The window has gone: the keeper tells nobody.
    EXPECT_FALSE(keeper->on_desktop_answer);
}

TEST_F(PortalSettingsTest, TheDesktopsRefusalIsShownAsItsOwnReason) {
    portal_keeper();
    // A reason made up for the test in both languages; the label must show it as given, in English
    // here, and not a general text of its own.
    const TextPair refused{"The desktop didn’t bind the shortcut.", "Робоче середовище не призначило комбінацію."};
    run({[&](SettingsDialog& d) {
        hot_keys.answer(fail(Error(Text(refused))));
        EXPECT_FALSE(keeper->registered());
        EXPECT_TRUE(d.shortcut_unavailable()->isVisibleTo(&d));
        EXPECT_EQ(d.shortcut_unavailable()->text().toStdString(), refused.en);
        d.reject();
    }});
}

}  // namespace
}  // namespace quill::settings::qt
