// The passes' window offscreen: its frames, its count, Stop, and closing when the work is done.
// With QUILLSTACK_SCREENSHOTS set to a folder it also saves the window and the question in
// both themes and languages there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/qt/dialogs.h"
#include "app/qt/timers.h"
#include "imports/private_copy.h"
#include "imports/qt/progress_window.h"
#include "imports/summary.h"
#include "imports/texts.h"
#include "support/temp_dir.h"
#include "theme/qt/theme.h"

namespace quill::imports::qt {
namespace {

// Null both when no modal window is up and when the modal one is not a QDialog, since qobject_cast
// passes null through.
QDialog* pass_dialog() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

// Runs `inspect` once the pass's window is on show, inside its modal loop.
void when_shown(std::function<void(QDialog&)> inspect) {
    // The timer is queued before the test calls run, so it fires inside the modal loop that run
    // starts. The function is moved into the lambda because when_shown has returned by then; what
    // the function itself captures by reference must live until run returns.
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        // QTRY_VERIFY keeps handling events while it waits, so the window can still come up if the
        // timer fires first. If the wait times out it returns from the lambda, and the inspection
        // is not made.
        QTRY_VERIFY(pass_dialog() != nullptr && pass_dialog()->isVisible());
        inspect(*pass_dialog());
    });
}

// GoogleTest makes a new fixture for each test, so the stop flag and count of one pass do not
// reach the next. The language is global to the process and needs setting back by hand.
class PassWindowTest : public ::testing::Test {
protected:
    void SetUp() override { set_language(Language::English); }
    void TearDown() override { set_language(Language::English); }

    app::qt::EventLoopTimers timers;
    // Built from timers, so it must stay declared after it: members are made in this order and
    // destroyed in reverse.
    PassWindowWidget window{timers};
    imports::Progress progress;
};

TEST_F(PassWindowTest, CountsWhatIsDoneAndClosesWhenTheWorkEnds) {
    // Set on the GUI thread and read by the worker, hence atomic. It holds the work open until the
    // inspection is done, as the window closes once the work ends.
    std::atomic<bool> release{false};
    bool inspected = false;
    when_shown([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Checking Limits");
        EXPECT_EQ(dialog.size(), QSize(360, 92));
        auto* label = dialog.findChild<QLabel*>(kProgressLabelName);
        auto* stop = dialog.findChild<QPushButton*>(kStopButtonName);
        ASSERT_TRUE(label && stop);
        EXPECT_EQ(label->geometry(), QRect(18, 17, 324, 22));
        EXPECT_EQ(stop->geometry(), QRect(234, 52, 110, 28));
        EXPECT_EQ(stop->text().toStdString(), "Stop");
        // Nothing tells the window of the change; it has to pick up the new count on a refresh.
        // The comparison below is therefore retried while events run instead of being made once.
        progress.processed = 3;
        QTRY_COMPARE(label->text().toStdString(), std::string("Processed 3 of 10"));
        inspected = true;
        release = true;
    });
    // A plain bool is enough: the worker writes it and the test reads it only after run has waited
    // for the worker.
    bool worked_elsewhere = false;
    auto shown = window.run(imports::texts::kCheckingTitle, 10, progress, [&] {
        // qApp->thread() is the GUI thread. Work done there would block the loop that runs the
        // inspection, and the wait for release would never end.
        worked_elsewhere =
            std::this_thread::get_id() != std::thread::id() && QThread::currentThread() != qApp->thread();
        while (!release.load()) std::this_thread::yield();
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(inspected);
    EXPECT_TRUE(worked_elsewhere);
    // Closing because the work ended must not look like a press of Stop.
    EXPECT_FALSE(progress.stop.load());
    EXPECT_EQ(pass_dialog(), nullptr);
}

// A total of 0 means the number of items is not known yet, so the label must not read "Processed 0
// of 0".
TEST_F(PassWindowTest, APassOfNoItemsSaysItIsPreparingNotNoneOfNone) {
    std::atomic<bool> release{false};
    std::string shown_text;
    when_shown([&](QDialog& dialog) {
        auto* label = dialog.findChild<QLabel*>(kProgressLabelName);
        ASSERT_TRUE(label);
        // Long enough for several refreshes.
        QTest::qWait(300);
        // Copied out as a string because the comparison comes after run, when the window has
        // closed.
        shown_text = label->text().toStdString();
        release = true;
    });
    ASSERT_TRUE(window.run(imports::texts::kImportTitle, 0, progress, [&] {
        while (!release.load()) std::this_thread::yield();
    }));
    EXPECT_EQ(shown_text, "Preparing…");
}

TEST_F(PassWindowTest, ThePrivateCopysPassShowsTheBytesCopied) {
    test::TempDir dir;
    std::filesystem::path from = dir.path() / "history";
    // 3 << 20 is 3,145,728 bytes, exactly 3 MiB, which gives the "3.0 MiB" the label must show.
    std::ofstream(from, std::ios::binary) << std::string(3 << 20, 'q');
    std::atomic<bool> release{false};
    when_shown([&](QDialog& dialog) {
        auto* label = dialog.findChild<QLabel*>(kProgressLabelName);
        ASSERT_TRUE(label);
        QTRY_COMPARE(label->text().toStdString(), std::string("Copying the history: 3.0 MiB of 3.0 MiB"));
        release = true;
    });
    ASSERT_TRUE(window.run(imports::texts::kImportTitle, 0, progress, [&] {
        int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        // copy_file is handed no progress object, yet its bytes must show in the label. EXPECT is
        // used because a failed ASSERT would leave the lambda at once, skipping the close and the
        // wait for release.
        EXPECT_TRUE(imports::copy_file(fd, dir.path() / "copy"));
        ::close(fd);
        while (!release.load()) std::this_thread::yield();
    }));
}

TEST_F(PassWindowTest, StopAsksTheWorkToStopAndWaitsForIt) {
    bool finished = false;
    // The worker below loops until stop is set, so this click is what lets the run end.
    when_shown(
        [](QDialog& dialog) { QTest::mouseClick(dialog.findChild<QPushButton*>(kStopButtonName), Qt::LeftButton); });
    ASSERT_TRUE(window.run(imports::texts::kImportTitle, 5, progress, [&] {
        while (!progress.stop.load()) std::this_thread::yield();
        // Set after the worker has seen the stop, so it would still be false if run returned on
        // the click without waiting. A stopped run still returns true.
        finished = true;
    }));
    EXPECT_TRUE(progress.stop.load());
    EXPECT_TRUE(finished) << "the run returns only once the worker is done";
}

TEST_F(PassWindowTest, EscapeStopsToo) {
    // Escape by default closes a QDialog at once. Here it has to set the stop flag like the button
    // does, or the worker would never end.
    when_shown([](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    ASSERT_TRUE(window.run(imports::texts::kImportTitle, 5, progress, [&] {
        while (!progress.stop.load()) std::this_thread::yield();
    }));
    EXPECT_TRUE(progress.stop.load());
}

TEST_F(PassWindowTest, SpeaksUkrainian) {
    // Set before run, so that the window takes its title and button text in this language.
    set_language(Language::Ukrainian);
    std::atomic<bool> release{false};
    when_shown([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Імпорт із Pasty");
        EXPECT_EQ(dialog.findChild<QPushButton*>(kStopButtonName)->text().toStdString(), "Зупинити");
        progress.processed = 7;
        QTRY_COMPARE(dialog.findChild<QLabel*>(kProgressLabelName)->text().toStdString(),
                     std::string("Опрацьовано 7 із 12"));
        release = true;
    });
    ASSERT_TRUE(window.run(imports::texts::kImportTitle, 12, progress, [&] {
        while (!release.load()) std::this_thread::yield();
    }));
}

// What a user sees: the window and the limits question, light and dark, English and Ukrainian.
TEST_F(PassWindowTest, Screenshots) {
    const char* folder = std::getenv("QUILLSTACK_SCREENSHOTS");
    if (folder == nullptr) GTEST_SKIP() << "set QUILLSTACK_SCREENSHOTS to a folder to save them";
    std::filesystem::create_directories(folder);
    // Fusion is drawn by Qt itself, so the pictures do not depend on the desktop's own style.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    for (bool dark : {false, true}) {
        QApplication::setPalette(theme::qt::palette(dark));
        for (Language language : {Language::English, Language::Ukrainian}) {
            set_language(language);
            std::string name = std::string(dark ? "dark" : "light") + (language == Language::English ? "-en" : "-uk");
            std::atomic<bool> release{false};
            // Made anew in each round in place of the fixture's, and given its count before the
            // window opens, so the picture shows a pass under way: 4512 of 10000.
            imports::Progress shown_progress;
            shown_progress.processed = 4512;
            when_shown([&](QDialog& dialog) {
                QTest::qWait(150);
                dialog.grab().save(QString::fromStdString(std::string(folder) + "/pasty-pass-" + name + ".png"));
                release = true;
            });
            ASSERT_TRUE(window.run(imports::texts::kImportTitle, 10000, shown_progress, [&] {
                while (!release.load()) std::this_thread::yield();
            }));

            // The numbers add up to the 5175 items passed to check_summary: 5120 new, 40
            // duplicates, 12 damaged and 3 left out for privacy.
            imports::Plan plan;
            plan.privacy = 3;
            plan.damaged = 12;
            imports::LimitReport report;
            report.current = {8, 1000, 512, 90};
            report.suggested = {16, 6000, 1024, 420};
            report.new_clips = 5120;
            report.duplicates = 40;
            report.photos_over_limit = 2;
            report.largest_photo = 13 * 1'048'576;
            Text summary = imports::check_summary(5175, 4, plan, report);
            // Queued before the alert because dialogs.alert does not return until its window is
            // closed, which the last line of this lambda does. For the same reason the captured
            // references are still alive when it runs.
            QTimer::singleShot(0, [&] {
                QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
                QTest::qWait(150);
                QApplication::activeModalWidget()->grab().save(
                    QString::fromStdString(std::string(folder) + "/pasty-question-" + name + ".png"));
                QApplication::activeModalWidget()->close();
            });
            app::qt::MessageDialogs dialogs;
            platform::Alert alert;
            alert.message = imports::check_question(report).get();
            alert.informative = summary.get();
            alert.buttons = {
                language == Language::English ? "Increase and Import" : "Збільшити й імпортувати",
                language == Language::English ? "Import Within Current Limits" : "Імпортувати в межах лімітів",
                language == Language::English ? "Cancel" : "Скасувати"};
            // Buttons count from 0, so 2 is the third one, Cancel.
            alert.cancel_button = 2;
            dialogs.alert(alert);
        }
    }
}

}  // namespace
}  // namespace quill::imports::qt

int main(int argc, char** argv) {
    // Must exist before any test runs, since the fixture makes a widget. Qt also takes its own
    // options out of argc and argv before GoogleTest reads the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
