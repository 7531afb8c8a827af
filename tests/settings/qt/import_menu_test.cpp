// The settings window's "Import from" menu, under a real X server: CopyQ's entry opens the
// chooser at CopyQ's folder, the check and its question, the real pass windows and the
// summary, and the clips arrive in the history the window shows.
#include <QMenu>
#include <QTest>

#include "app/qt/timers.h"
#include "imports/qt/import_workflow.h"
#include "imports/qt/progress_window.h"
#include "settings_fixture.h"
#include "store/listing.h"

namespace quill::settings::qt {
namespace {

using test::SettingsWindowTest;

// The parts point at the fixture's own dialogs, clock and pass window, so they stay valid for an
// import built from them within the test. The pass window is built from the timers, which are
// therefore declared before it.
class ImportMenu : public SettingsWindowTest {
protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        std::filesystem::create_directories(dir / "home" / ".config");
        std::filesystem::copy(std::filesystem::path(QUILLSTACK_IMPORT_FIXTURES) / "copyq",
                              dir / "home" / ".config" / "copyq");
        parts.dialogs = &dialogs;
        parts.window = &pass_window;
        parts.clock = &time;
        parts.home = dir / "home";
        // Each variable reads as unset, so the environment of the machine running the test can't
        // lead the import away from the home set above.
        parts.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
        parts.history_folder = dir.path();
    }

    // One step is played for each dialog the window opens. The settings open again after an
    // import, so a test that imports gives two steps: the first starts it, the second reads the
    // result.
    app::SettingsOutcome run_with_import(std::vector<Step> steps) {
        imports::qt::HistoryImport import(parts);
        settings::qt::SettingsWindowWidget window(
            {dialogs, time, time, login, applications, clipboard, paste, probes, &import});
        std::size_t next = 0;
        window.while_open = [&](settings::qt::SettingsDialog& dialog) {
            // Once the steps are used up, a further dialog is rejected, so that run ends instead
            // of waiting for input. With two steps given, that would be the third opening.
            Step step = next < steps.size() ? steps[next] : Step([](settings::qt::SettingsDialog& d) { d.reject(); });
            ++next;
            // Deferred until the dialog's event loop runs. The step is copied because the local is
            // gone by then, and with the dialog as context the call is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, &dialog, [&dialog, step] { step(dialog); });
        };
        return window.run(inputs());
    }

    app::qt::EventLoopTimers timers;
    imports::qt::PassWindowWidget pass_window{timers};
    imports::qt::ImportParts parts;
};

TEST_F(ImportMenu, CopyqsEntryImportsItsHistoryIntoTheWindowsHistory) {
    // The answers are queued before the run, for the chooser, the question and the summary.
    dialogs.set_next_folder(dir / "home" / ".config" / "copyq");
    dialogs.set_next_answer(0);  // Import
    dialogs.set_next_answer(0);  // OK
    QStringList entries;
    run_with_import({
        [&](SettingsDialog& d) {
            EXPECT_EQ(d.import_button()->text(), "Import from");
            QMenu* menu = d.import_button()->menu();
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) entries << action->text();
            auto* copyq = menu->findChild<QAction*>("copyq");
            // findChild looks only among the menu's own children; an action that the menu shows
            // but does not own is found through its list of actions.
            if (copyq == nullptr)
                for (QAction* action : menu->actions())
                    if (action->objectName() == "copyq") copyq = action;
            ASSERT_NE(copyq, nullptr);
            copyq->trigger();
        },
        [&](SettingsDialog& d) {
            EXPECT_TRUE(d.statistics()->text().startsWith("Clips: 9 · ")) << d.statistics()->text().toStdString();
            d.reject();
        },
    });
    EXPECT_EQ(entries, (QStringList{"Pasty…", "CopyQ…", "GPaste…", "Klipper…", "ClipIt…", "Parcellite…", "Clipman…"}));
    auto choosers = dialogs.shown;
    bool asked = false;
    // shown mixes several kinds of dialog, so the others are passed over. asked proves that the
    // checks inside the loop ran at all.
    for (const auto& shown : dialogs.shown)
        if (auto* choice = std::get_if<platform::FolderChoice>(&shown)) {
            asked = true;
            EXPECT_EQ(choice->title, "Import CopyQ History");
            EXPECT_EQ(choice->start_folder, dir / "home" / ".config" / "copyq") << "CopyQ's default place";
        }
    EXPECT_TRUE(asked);
    auto alerts = dialogs.alerts();
    // Fatal, because both alerts are indexed below.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Import CopyQ history?");
    EXPECT_NE(alerts[0].informative.find("Clips found: 10. Spaces: 2."), std::string::npos) << alerts[0].informative;
    EXPECT_EQ(alerts[1].message, "Import Complete");
    EXPECT_NE(alerts[1].informative.find("Added: 9."), std::string::npos);
    EXPECT_NE(alerts[1].informative.find("CopyQ keeps no times"), std::string::npos);
    // Counted in the store too, not just in the texts: ten found, nine added, nine listed.
    EXPECT_EQ(store::list_all_clips(history()).value().size(), 9u);
}

}  // namespace
}  // namespace quill::settings::qt
