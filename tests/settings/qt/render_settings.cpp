// Renders every tab of the settings window and every state of the getting-started guide,
// light and dark, in English and Ukrainian, to PNG files in the folder given as argument.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <iostream>
#include <string>

#include "app/shortcut_keeper.h"
#include "guide/qt/guide_window.h"
#include "platform/fake/fake_applications.h"
#include "platform/fake/fake_clipboard_access.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_hot_keys.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/fake_paste_probe.h"
#include "platform/fake/stepped_time.h"
#include "settings/qt/settings_dialog.h"
#include "store/database.h"
#include "store/state.h"
#include "theme/qt/theme.h"

namespace {

using namespace quill;
namespace fs = std::filesystem;

// A guide host that only shows: nothing it posts is carried out.
class StillHost final : public guide::qt::GuideHost {
public:
    // Keeps a reference, so the connection must outlive the host.
    explicit StillHost(store::Connection& store) : store_(store) {}
    store::Connection& store() override { return store_; }
    bool copy_only() override { return copy_only_on; }
    std::optional<std::string> shortcut_display() override { return std::string("Shift+Super+V"); }
    // Dropped, so a picture shows the state it was set up with and not the result of an action.
    void post(app::ActionCode) override {}
    Result<> relaunch_after_grant() override { return {}; }
    bool app_frontmost() override { return true; }
    bool copy_only_on = false;

private:
    store::Connection& store_;
};

// Owns the history, the fakes and the theme that the pictures share. Changes to the shared fakes
// and to the stored guide progress carry over from one picture to the next, so each state sets
// what it depends on before it is drawn.
class Renderer {
public:
    // Throws when the history can't be opened, which main reports; without one there is nothing to
    // show.
    explicit Renderer(fs::path folder) : folder_(std::move(folder)) {
        auto history = store::open_history(data_.path());
        if (!history) throw std::runtime_error(history.error().chain());
        store_.emplace(std::move(*history));
        // A history with something in it, so the statistics line reads as it would.
        for (int i = 0; i < 40; ++i) {
            // The random hash keeps the forty rows distinct.
            auto insert = store_->prepare(
                "INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, bytes, cost) "
                "VALUES (randomblob(32), 'text', 'clip', 'clip', 'App', '', 'app ', ?1, 10, 1000)");
            // Three days back by the stepped clock, plus i milliseconds: clip 0 lies 259200000 ms
            // in the past and each later clip is one millisecond newer, so the times are distinct
            // and in order.
            insert->bind(1, static_cast<std::int64_t>(time_.now_ms() - 3LL * 86400000 + i));
            (void)insert->run();
        }
        applications_.apps = {
            {"org.keepassxc.KeePassXC", "KeePassXC", "keepassxc",
             "/usr/share/applications/org.keepassxc.KeePassXC.desktop"},
            {"firefox-esr", "Firefox ESR", "firefox-esr", "/usr/share/applications/firefox-esr.desktop"},
        };
    }

    // Language and theme are set before the windows are built, and each pass builds them anew, so
    // no window has to change while it is open. Two languages and two themes give four passes,
    // with suffixes such as en-light and uk-dark that keep their files apart.
    void render_all() {
        for (Language language : {Language::English, Language::Ukrainian}) {
            set_language(language);
            for (app::ThemeSetting theme : {app::ThemeSetting::Light, app::ThemeSetting::Dark}) {
                theme_.apply(theme);
                std::string suffix = std::string(language == Language::English ? "en" : "uk") + "-" +
                                     (theme == app::ThemeSetting::Light ? "light" : "dark");
                render_settings(suffix);
                render_guide(suffix);
            }
        }
    }

private:
    void save(QWidget& widget, const std::string& name) {
        // Pending layout and update events are handled first, or the picture could show the state
        // before the last change.
        QApplication::processEvents();
        QPixmap shot = widget.grab();
        fs::path file = folder_ / (name + ".png");
        // A picture that can't be written is reported and the others are still drawn.
        if (!shot.save(QString::fromStdString(file.string()))) std::cerr << "could not write " << file << '\n';
    }

    // The window with its open menu drawn where the menu pops up (a menu is a window of its own).
    void save_with_menu(QWidget& window, QToolButton& button, const std::string& name) {
        QMenu* menu = button.menu();
        // popup returns at once, unlike exec, so the menu can be grabbed while it is open.
        menu->popup(button.mapToGlobal(QPoint(0, button.height())));
        // Highlights the second entry to show how a selected one looks; a menu with fewer entries
        // is drawn without a highlight.
        if (menu->actions().size() > 1) menu->setActiveAction(menu->actions()[1]);
        QApplication::processEvents();
        QPixmap under = window.grab();
        QPixmap over = menu->grab();
        // The spot just below the button, in the window's coordinates, where the menu belongs when
        // there is room for it.
        QPoint at = button.mapTo(&window, QPoint(0, button.height()));
        // Where the menu had to move to fit the screen, drawn there instead.
        at += menu->pos() - button.mapToGlobal(QPoint(0, button.height()));
        // The picture grows to the right and downwards until it holds both. A window of 600 by 500
        // with a menu of 200 by 300 at (450, 300) gives 650 by 600; the area that neither covers
        // stays transparent.
        QPixmap shot(std::max(under.width(), at.x() + over.width()), std::max(under.height(), at.y() + over.height()));
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, under);
        painter.drawPixmap(at, over);
        // The painter must let go of the pixmap before it is saved.
        painter.end();
        // Closed again, so that it doesn't hang over the pictures that follow.
        menu->hide();
        fs::path file = folder_ / (name + ".png");
        if (!shot.save(QString::fromStdString(file.string()))) std::cerr << "could not write " << file << '\n';
    }

    // The result points at the keeper and the open history, so both must outlive the dialog;
    // callers declare the keeper before it. Two ids join the default ignored list, one that the
    // fake applications know and one that they don't, so the Privacy tab shows both cases.
    app::SettingsInputs inputs(app::ShortcutKeeper& keeper) {
        store::Preferences preferences;
        preferences.ignored_apps += "\norg.keepassxc.KeePassXC\norg.example.NotInstalled";
        return {
            preferences, data_.path(), {app::LanguageSetting::System, app::ThemeSetting::System}, &*store_, &keeper};
    }

    // Login item and paste access come from the caller because they differ from state to state;
    // the rest is shared by the whole run.
    settings::qt::SettingsServices services(platform::fake::FakeLoginItem& login, platform::fake::FakePasteAccess& paste) {
        return {dialogs_, time_, time_, login, applications_, clipboard_, paste, probes_, &import_};
    }

    // Each block builds its own desktop, keeper, login item and paste access, and the dialog last,
    // so the dialog is destroyed before what it uses. What a block needs of a desktop is set
    // before the keeper registers.
    void render_settings(const std::string& suffix) {
        // In the order of the tabs, since the position here is also the tab index; a new tab needs
        // its name in its place and a higher count in the loop below.
        static const char* kTabs[] = {"general", "history", "privacy", "permissions", "appearance"};
        {
            platform::fake::FakeHotKeyDesktop desktop;
            app::ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
            keeper.register_in_force();
            platform::fake::FakeLoginItem login;
            platform::fake::FakePasteAccess paste{true};
            settings::qt::SettingsDialog dialog(inputs(keeper), services(login, paste));
            dialog.show();
            for (int tab = 0; tab < 5; ++tab) {
                dialog.tabs()->setCurrentIndex(tab);
                save(dialog, std::string("settings-") + kTabs[tab] + "-" + suffix);
            }
            // The History tab has to be the current one, so that the button lies on the visible
            // page when its position is mapped.
            dialog.tabs()->setCurrentIndex(1);
            save_with_menu(dialog, *dialog.import_button(), "settings-history-import-menu-" + suffix);
            dialog.tabs()->setCurrentIndex(0);
            // The click starts recording, and a plain A with no modifier is then refused, which
            // puts the refusal into the picture.
            dialog.recorder()->click();
            QTest::keyClick(dialog.recorder(), Qt::Key_A);
            save(dialog, "settings-general-recorder-refusal-" + suffix);
            // The row may be selected while another tab is in front; the selection is kept and is
            // drawn once Privacy is shown.
            dialog.ignored_table()->selectRow(1);
            dialog.tabs()->setCurrentIndex(2);
            save(dialog, "settings-privacy-selected-" + suffix);
        }
        {
            // Not installed, shortcut taken by another application, auto-paste waiting for a restart.
            platform::fake::FakeHotKeyDesktop desktop;
            // Taken before the keeper registers, as the keeper could otherwise get the combination
            // itself.
            desktop.take({false, false, true, true, 0x76});
            app::ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
            keeper.register_in_force();
            platform::fake::FakeLoginItem login;
            login.status_value = platform::login_status::kNotFound;
            platform::fake::FakePasteAccess paste{false};
            // The probe sees a grant that the paste access lacks: that pair is what makes the
            // Permissions tab offer a restart.
            probes_.answer = platform::PasteProbe::State::Granted;
            settings::qt::SettingsDialog dialog(inputs(keeper), services(login, paste));
            dialog.show();
            save(dialog, "settings-general-unavailable-" + suffix);
            // In copy-only mode auto-paste isn't needed and the row would say so instead, so the
            // mode is off before the tab is shown.
            dialog.copy_only()->setChecked(false);
            dialog.tabs()->setCurrentIndex(3);
            // Gives the polling timer time to pick up the probe's answer, which selecting the tab
            // alone does not show yet.
            time_.advance(std::chrono::milliseconds(200));
            save(dialog, "settings-permissions-restart-" + suffix);
            // The same dialog goes on to its next state: new answer, refresh to ask again, then
            // time for the poll. The probes belong to the Renderer, so Denied also holds for the
            // states drawn after this one, until the next pass sets Granted again.
            probes_.answer = platform::PasteProbe::State::Denied;
            dialog.permissions().refresh();
            time_.advance(std::chrono::milliseconds(200));
            save(dialog, "settings-permissions-attention-" + suffix);
        }
        {
            // GNOME or KDE on Wayland with Debian 12's portal: refused in its dialog, asked each session.
            platform::fake::FakeHotKeyDesktop desktop;
            desktop.trigger_text = "Meta+Shift+V";
            app::ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
            keeper.register_in_force();
            platform::fake::FakeLoginItem login;
            platform::fake::FakePasteAccess paste{false};
            // Set before the dialog is built, so the tab shows the refusal when it is first
            // selected.
            paste.asked = platform::PasteConsent::Refused;
            settings::qt::SettingsDialog dialog(inputs(keeper), services(login, paste));
            dialog.show();
            save(dialog, "settings-general-portal-" + suffix);
            dialog.tabs()->setCurrentIndex(3);
            save(dialog, "settings-permissions-portal-refused-" + suffix);
            // No advance is needed here, unlike with the probe: the refresh reads the consent
            // straight from the paste access.
            paste.asked = platform::PasteConsent::NotAsked;
            dialog.permissions().refresh();
            save(dialog, "settings-permissions-portal-not-asked-" + suffix);
        }
        {
            // KDE Plasma or GNOME 48: the portal's dialog is open, the binding not yet answered.
            platform::fake::FakeHotKeyDesktop desktop;
            // The fake holds its answer back and none is given in this block, so the keeper is
            // still waiting when the picture is taken and when the dialog closes.
            desktop.answers_later = true;
            app::ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
            keeper.set_desktop({platform::HotKeyDesktop::Route::Portal, {}});
            keeper.register_in_force();
            platform::fake::FakeLoginItem login;
            platform::fake::FakePasteAccess paste{true};
            settings::qt::SettingsDialog dialog(inputs(keeper), services(login, paste));
            dialog.show();
            save(dialog, "settings-general-portal-waiting-" + suffix);
        }
        {
            // sway: only its configuration binds keys.
            platform::fake::FakeHotKeyDesktop desktop;
            app::ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
            // The keeper isn't asked to register on this route; the tab shows a line for the user
            // to copy into the configuration.
            keeper.set_desktop({platform::HotKeyDesktop::Route::Compositor,
                                [](const platform::HotKeyCombo&) -> std::optional<std::string> {
                                    return "bindsym Shift+Mod4+v exec quillstack";
                                }});
            platform::fake::FakeLoginItem login;
            platform::fake::FakePasteAccess paste{true};
            settings::qt::SettingsDialog dialog(inputs(keeper), services(login, paste));
            dialog.show();
            save(dialog, "settings-general-compositor-" + suffix);
        }
        {
            // river: the longest of the lines the tab writes.
            platform::fake::FakeHotKeyDesktop desktop;
            app::ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
            keeper.set_desktop({platform::HotKeyDesktop::Route::Compositor,
                                [](const platform::HotKeyCombo&) -> std::optional<std::string> {
                                    // The test of the longest line measures this same text, so the
                                    // picture shows what that test checks for room.
                                    return "riverctl map normal Super+Shift V spawn quillstack";
                                }});
            platform::fake::FakeLoginItem login;
            platform::fake::FakePasteAccess paste{true};
            settings::qt::SettingsDialog dialog(inputs(keeper), services(login, paste));
            dialog.show();
            save(dialog, "settings-general-compositor-river-" + suffix);
        }
    }

    // Draws two sets of states, first those settled by the paste access alone, then those of the
    // portal's consent. The progress is written to the history before the window is made, because
    // it is through the history that the guide gets it.
    void render_guide(const std::string& suffix) {
        // Each field has its own way into the guide: copy_only through the host, may_post through
        // the fake paste access, progress through the history. grant turns the access on after the
        // window has been shown.
        struct State {
            const char* name;
            bool copy_only;
            bool may_post;
            int progress;
            bool grant;
        };
        // The last two start out alike, with copy-only off, no access and progress 1. Only the
        // grant tells them apart.
        const State states[] = {
            {"granted", false, true, 0, false},        {"copy-only", true, false, 0, false},
            {"not-requested", false, false, 0, false}, {"requested", false, false, 1, false},
            {"access-granted", false, false, 1, true},
        };
        for (const State& state : states) {
            (void)store::write_guide_progress(*store_, state.progress);
            platform::fake::FakePasteAccess paste{state.may_post};
            StillHost host(*store_);
            host.copy_only_on = state.copy_only;
            guide::qt::GuideWindowWidget window(host, time_, {*store_, paste, probes_, time_});
            // A window that fails to show is reported, and the run goes on.
            if (auto shown = window.show(); !shown) std::cerr << shown.error().chain() << '\n';
            if (state.grant) {
                // The access changes while the guide is open, and the tick lets it notice, as a
                // grant given during the guide would be.
                paste.allowed = true;
                (void)window.perform(app::action::kGuideTick);
            }
            save(*window.view(), std::string("guide-") + state.name + "-" + suffix);
            (void)window.finish();
        }
        // The desktop portal's dialog as the permission (GNOME, KDE on Wayland).
        struct PortalState {
            const char* name;
            platform::PasteConsent consent;
            bool persists;
            int progress;
        };
        // These leave the paste access off and copy-only at its default of false, so consent,
        // persistence and progress make the difference.
        const PortalState portal_states[] = {
            {"portal-not-asked", platform::PasteConsent::NotAsked, false, 0},
            {"portal-refused", platform::PasteConsent::Refused, true, 1},
            {"no-way-to-type", platform::PasteConsent::Unavailable, true, 0},
        };
        for (const PortalState& state : portal_states) {
            (void)store::write_guide_progress(*store_, state.progress);
            platform::fake::FakePasteAccess paste{false};
            // Both are set before the window is built, so its first view already shows the
            // portal's state.
            paste.asked = state.consent;
            paste.persists = state.persists;
            StillHost host(*store_);
            guide::qt::GuideWindowWidget window(host, time_, {*store_, paste, probes_, time_});
            if (auto shown = window.show(); !shown) std::cerr << shown.error().chain() << '\n';
            save(*window.view(), std::string("guide-") + state.name + "-" + suffix);
            (void)window.finish();
        }
    }

    fs::path folder_;
    // Declared before the connection and so destroyed after it: the history is closed by the time
    // its folder is removed.
    struct TempFolder {
        TempFolder() {
            // mkdtemp writes the final name over the six X's in place, so the pattern has to be a
            // string of our own that can be changed.
            std::string pattern = (fs::temp_directory_path() / "quillstack-render-XXXXXX").string();
            path_ = mkdtemp(pattern.data());
        }
        ~TempFolder() {
            // With an error code remove_all reports a failure instead of throwing, which a
            // destructor must not do; a folder that can't be removed is left behind.
            std::error_code error;
            fs::remove_all(path_, error);
        }
        const fs::path& path() const { return path_; }
        fs::path path_;
    } data_;
    // Empty until the constructor has opened the history, since that can fail and the connection
    // is then not there to hold.
    std::optional<store::Connection> store_;
    platform::fake::SteppedTime time_;
    platform::fake::FakeDialogs dialogs_;
    platform::fake::FakeApplications applications_;
    platform::fake::FakeClipboardAccess clipboard_{true};
    platform::fake::FakePasteProbes probes_;
    // Fills the "Import from" menu without being able to import: each operation succeeds and does
    // nothing, and choices supplies the seven entries that the menu picture shows.
    struct NoImport final : app::ImportWorkflow {
        Result<> offer() override { return {}; }
        Result<> run(const fs::path&, bool) override { return {}; }
        Result<> import_from(const fs::path&, std::string_view) override { return {}; }
        std::vector<app::ImportChoice> choices() const override {
            return {{"pasty", "Pasty"},   {"copyq", "CopyQ"},           {"gpaste", "GPaste"},  {"klipper", "Klipper"},
                    {"clipit", "ClipIt"}, {"parcellite", "Parcellite"}, {"clipman", "Clipman"}};
        }
    } import_;
    theme::qt::Theme theme_;
};

}  // namespace

// Gives 2 for a missing argument, 1 when the folder can't be made or an exception ends the
// rendering, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: quillstack_render_settings FOLDER\n";
        return 2;
    }
    // Comes after the argument check, so the usage line needs no display, and before the Renderer,
    // whose widgets and pixmaps need the application to exist. Declared first, it also outlives
    // them.
    QApplication application(argc, argv);
    fs::path folder = argv[1];
    std::error_code error;
    // A folder that already exists is no error, so a second run writes over the pictures of the
    // first.
    fs::create_directories(folder, error);
    if (error) {
        std::cerr << folder << ": " << error.message() << '\n';
        return 1;
    }
    try {
        Renderer renderer(folder);
        renderer.render_all();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
    return 0;
}
