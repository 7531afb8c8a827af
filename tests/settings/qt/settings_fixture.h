#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "app/shortcut_keeper.h"
#include "platform/fake/fake_applications.h"
#include "platform/fake/fake_clipboard_access.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_hot_keys.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/fake_paste_probe.h"
#include "platform/fake/stepped_time.h"
#include "settings/qt/settings_window.h"
#include "store/history_fixture.h"

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quill::test {

// One QApplication for the whole program; the widgets run offscreen.
inline void ensure_application() {
    static int argc = 1;
    static char name[] = "settings_widget_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// The settings window over a real history, with the desktop faked.
class SettingsWindowTest : public HistoryTest {
protected:
    using Step = std::function<void(settings::qt::SettingsDialog&)>;

    void SetUp() override {
        HistoryTest::SetUp();
        ensure_application();
        set_language(Language::English);
        keeper = std::make_unique<app::ShortcutKeeper>(shortcut::kDefaultBinding, hot_keys.factory());
        keeper->register_in_force();
    }

    settings::qt::SettingsServices services() {
        return {dialogs, time, time, login, applications, clipboard, paste, probes, nullptr};
    }

    app::SettingsInputs inputs() {
        return {store::load_preferences(history()).value(), dir.path(), appearance, &history(), keeper.get()};
    }

    // Each step runs once the window is in the user's hands: when it opens, and after each save
    // or import that kept it open; a turn without a step cancels, so a window that stays open
    // by mistake cannot hang the test.
    app::SettingsOutcome run(std::vector<Step> steps) {
        settings::qt::SettingsWindowWidget window(services());
        std::size_t next = 0;
        window.while_open = [&](settings::qt::SettingsDialog& dialog) {
            Step step = next < steps.size() ? steps[next] : Step([](settings::qt::SettingsDialog& d) { d.reject(); });
            ++next;
            QTimer::singleShot(0, &dialog, [&dialog, step] { step(dialog); });
        };
        app::SettingsOutcome outcome = window.run(inputs());
        loops = next;
        return outcome;
    }

    std::vector<std::string> alert_texts() {
        std::vector<std::string> texts;
        for (const auto& alert : dialogs.alerts()) texts.push_back(alert.message + " | " + alert.informative);
        return texts;
    }

    platform::fake::SteppedTime time;
    platform::fake::FakeDialogs dialogs;
    platform::fake::FakeLoginItem login;
    platform::fake::FakeApplications applications;
    platform::fake::FakeClipboardAccess clipboard{true};
    platform::fake::FakePasteAccess paste{true};
    platform::fake::FakePasteProbes probes;
    platform::fake::FakeHotKeyDesktop hot_keys;
    std::unique_ptr<app::ShortcutKeeper> keeper;
    app::AppearanceSettings appearance;
    std::size_t loops = 0;
};

}  // namespace quill::test
