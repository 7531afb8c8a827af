#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/reopen_channel.h"
#include "platform/fake/fake_hot_keys.h"
#include "support/temp_dir.h"
#include "app/qt/dialogs.h"
#include "app/qt/notified_hot_keys.h"
#include "app/qt/timers.h"
#include "app/qt/relaunch.h"
#include "app/qt/reopen_server.h"
#include "app/qt/tray.h"
#include "app/qt/tray_icons.h"

namespace quill::app::qt {
namespace {

const QColor kInk(0x23, 0x21, 0x27);

TEST(TrayIcons, TheTemplateIsDrawnInTheGivenColourOnTransparency) {
    for (int size : {16, 22, 64}) {
        QImage image = template_image(size, kInk);
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), QSize(size, size));
        // The front card's left edge is ink; the corner and a cut-out text line are clear.
        QColor card = image.pixelColor(size * 40 / 256, size * 150 / 256);
        EXPECT_EQ(card.alpha(), 255) << size;
        EXPECT_EQ(card.rgb(), kInk.rgb()) << size;
        EXPECT_EQ(image.pixelColor(0, size - 1).alpha(), 0);
        EXPECT_EQ(image.pixelColor(size - 1, size - 1).alpha(), 0);
        EXPECT_LT(image.pixelColor(size * 100 / 256, size * 120 / 256).alpha(), 128) << size;
    }
    EXPECT_TRUE(template_icon_svg().contains("viewBox=\"0 0 256 256\""));
    EXPECT_TRUE(template_icon_svg().contains("currentColor"));
}

TEST(TrayIcons, PausedAndUpdateStatesHaveTheirOwnBadges) {
    QImage plain = status_image(app::StatusIcon::Template, 32, kInk);
    QImage paused = status_image(app::StatusIcon::Paused, 32, kInk);
    QImage update = status_image(app::StatusIcon::UpdateAvailable, 32, kInk);
    EXPECT_NE(plain, paused);
    EXPECT_NE(plain, update);
    EXPECT_NE(paused, update);
    // The upper left of the icon stays the template in every state.
    EXPECT_EQ(plain.copy(0, 0, 14, 14), paused.copy(0, 0, 14, 14));
    EXPECT_FALSE(status_icon(app::StatusIcon::Paused, kInk).isNull());
}

TEST(TrayStatusItem, TheMenuCarriesTheEntriesAndPostsTheirTags) {
    std::vector<app::ActionCode> posted;
    TrayStatusItem tray([&](app::ActionCode code) { posted.push_back(code); }, [] { return kInk; });
    set_language(Language::English);
    tray.show(app::build_status_menu({"Shift+Super+V", false, true, false}));
    QStringList titles;
    for (QAction* item : tray.menu().actions())
        titles << (item->isSeparator() ? QStringLiteral("—") : QAction(item->text()).iconText());
    EXPECT_EQ(titles.join('|').toStdString(),
              "Open History    Shift+Super+V|Pause Recording|—|Settings…|Check for Updates…|"
              "Getting Started & Auto-Paste…|Clear Unpinned History…|—|Quit Quillstack");
    // Shown with the ampersand, not as a mnemonic.
    EXPECT_EQ(tray.menu().actions()[5]->text().toStdString(), "Getting Started && Auto-Paste…");
    EXPECT_EQ(tray.icon().toolTip().toStdString(), "Quillstack · clipboard history");
    tray.menu().actions()[1]->trigger();
    tray.menu().actions().last()->trigger();
    emit tray.icon().activated(QSystemTrayIcon::Trigger);
    emit tray.icon().activated(QSystemTrayIcon::Context);  // the menu, not an action
    EXPECT_EQ(posted, (std::vector<app::ActionCode>{17, 19, 1}));

    // A rebuild replaces the entries rather than adding to them.
    tray.show(app::build_status_menu({"Shift+Super+V", true, false, false}));
    EXPECT_EQ(tray.menu().actions().size(), 8);
    EXPECT_EQ(tray.menu().actions()[1]->text().toStdString(), "Resume Recording");
    EXPECT_EQ(tray.icon().toolTip().toStdString(), "Quillstack · recording paused");
}

// Answers the next modal dialog as a user would, once it is up.
void when_modal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        act(QApplication::activeModalWidget());
    });
}

TEST(MessageDialogs, AlertsAnswerTheButtonChosenAndEscapeTheCancelButton) {
    MessageDialogs dialogs;
    platform::Alert alert{"Clear history?",
                          "Clips pinned to spaces will be kept.",
                          {"Cancel", "Delete"},
                          platform::AlertStyle::Warning,
                          0,
                          0};
    when_modal([](QWidget* box) {
        auto buttons = box->findChildren<QAbstractButton*>();
        for (auto* button : buttons)
            if (button->text() == "Delete") button->click();
    });
    EXPECT_EQ(dialogs.alert(alert), 1);
    when_modal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(dialogs.alert(alert), 0);
    // Return takes the default button, which here is Cancel too.
    when_modal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(dialogs.alert(alert), 0);
}

TEST(MessageDialogs, TextEntryReturnsTheTextAsTypedOrNothing) {
    MessageDialogs dialogs;
    platform::TextEntry entry{"Clip Name", "", "old", "Save", "Cancel"};
    when_modal([](QWidget* dialog) {
        auto* field = dialog->findChild<QLineEdit*>();
        field->setText("  New name ");
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.enter_text(entry), std::optional<std::string>("  New name "));
    when_modal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialogs.enter_text(entry), std::nullopt);
}

// The preview of a clip a search found marks its words and opens at the first of them, also
// far down a long text.
TEST(MessageDialogs, ThePreviewMarksTheSearchedWordsAndOpensAtTheFirst) {
    MessageDialogs dialogs;
    platform::Preview preview;
    preview.title = "Notes";
    for (int line = 0; line < 200; ++line) preview.text += "рядок " + std::to_string(line) + "\n";
    preview.text += "Ціль тут, і ще раз ціль.\n";
    preview.close_button = "Close";
    // The two places of "ціль" (8 bytes each).
    std::size_t first = preview.text.find("Ціль");
    std::size_t second = preview.text.find("ціль");
    preview.marked = {{first, first + 8}, {second, second + 8}};
    int marked = 0;
    bool in_view = false;
    QString at_caret;
    when_modal([&](QWidget* dialog) {
        auto* text = dialog->findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        marked = static_cast<int>(text->extraSelections().size());
        QTextCursor caret = text->textCursor();
        caret.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        at_caret = caret.selectedText();
        in_view = text->viewport()->rect().contains(text->cursorRect().center());
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    dialogs.preview(preview);
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(at_caret, QStringLiteral("Ціль"));
    EXPECT_TRUE(in_view);
}

TEST(EventLoopTimers, ARepeatingTimerFiresUntilDropped) {
    EventLoopTimers timers;
    int fired = 0;
    std::unique_ptr<Timer> timer;
    timer = timers.start_repeating(std::chrono::milliseconds(5), std::chrono::milliseconds(0), [&] {
        if (++fired == 3) timer.reset();  // dropped from inside its own firing
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 3; }));
    QTest::qWait(50);
    EXPECT_EQ(fired, 3);
}

TEST(Relaunch, TheNewProcessGetsTheOptionNullStreamsItsOwnSessionAndNoBlockedSignals) {
    test::TempDir dir;
    auto script = dir / "probe.sh";
    // Looks at its own signal mask (with the shell's own reading: while it forks, the shell
    // blocks signals for a moment), descriptors and session before it writes anything.
    std::ofstream(script)
        << "#!/bin/sh\n"
           "while read -r line; do case $line in SigBlk*) blocked=$line;; esac; done </proc/$$/status\n"
           "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
           "exec 3>\"$1.tmp\"\n"
           "echo \"$1\" >&3\n"
           "echo \"$fds\" >&3\n"
           "echo \"$blocked\" >&3\n"
           "ps -o sid= -p $$ | tr -d ' ' >&3\n"
           "echo $$ >&3\n"
           "mv \"$1.tmp\" \"$1\"\n";
    ::chmod(script.c_str(), 0700);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    auto out = dir / "out";
    ASSERT_TRUE(spawn_detached(script, out.string()));
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(out); }, 10000));
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], out.string());
    for (int fd = 1; fd <= 3; ++fd) EXPECT_EQ(lines[fd], "/dev/null");
    EXPECT_EQ(lines[4], "SigBlk:\t0000000000000000");
    EXPECT_EQ(std::stoi(lines[5]), std::stoi(lines[6]));  // a session leader

    EXPECT_FALSE(spawn_detached(dir / "missing", "--resume-after-language-change"));
}

TEST(ReopenServer, ASecondLaunchIsAnsweredAndReopens) {
    test::TempDir dir;
    int reopened = 0;
    auto socket = dir / "reopen.socket";
    std::ofstream(socket) << "left behind by a dead instance";
    auto server = ReopenServer::listen(socket, [&] { ++reopened; });
    ASSERT_TRUE(server) << server.error().chain();
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    bool answered = false;
    // A busy test machine may take longer than the second a real launch waits.
    std::thread second([&] { answered = app::ask_to_reopen(socket, std::chrono::seconds(30)); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 1; }, 30'000));
    second.join();
    EXPECT_TRUE(answered);

    server->reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(app::ask_to_reopen(socket));
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A process of the same user opening far more connections than there are descriptors to
// spare, sending nothing: the server holds a few at a time, lets idle ones go, and listens on
// after accept() ran out of descriptors, so a real second launch is answered meanwhile.
TEST(ReopenServer, IdleConnectionsUnderADescriptorLimitNeitherStopItNorStay) {
    test::TempDir dir;
    int reopened = 0;
    auto socket = dir / "reopen.socket";
    ReopenServer::Limits limits;
    limits.connections = 6;
    limits.idle = std::chrono::milliseconds(400);
    limits.pause = std::chrono::milliseconds(50);
    auto server = ReopenServer::listen(
        socket, [&] { ++reopened; }, limits);
    ASSERT_TRUE(server) << server.error().chain();

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The flood: connections that never say anything, held until told (or the test is gone).
        ::close(go[1]);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        for (int i = 0; i < 400; ++i) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::close(fd);
        }
        char byte = 0;
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
    }
    ::close(go[0]);

    // A few descriptors to spare: accept() runs out while the flood comes in.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = open_descriptors() + 3;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    QTest::qWait(1500);
    EXPECT_LE((*server)->connections(), limits.connections);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

    EXPECT_TRUE(std::filesystem::exists(socket)) << "the socket went with a failed accept";
    bool answered = false;
    std::thread second([&] { answered = app::ask_to_reopen(socket, std::chrono::seconds(30)); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 1; }, 30'000)) << "a launch during the flood";
    second.join();
    EXPECT_TRUE(answered);

    (void)!::write(go[1], "x", 1);
    ::close(go[1]);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return (*server)->connections() == 0; }, 10'000)) << "idle ones stay";
}

std::size_t descriptors_under(rlim_t limit) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        if (std::stoul(entry.path().filename().string()) < limit) ++count;
    // Less the folder's own.
    return count - 1;
}

// Idle connections under a limit that the cap alone would fill: the newest are held only while
// the process keeps its reserve, so a save that opens its journal meanwhile finds a descriptor.
TEST(ReopenServer, IdleConnectionsLeaveTheProcessItsReserveOfDescriptors) {
    test::TempDir dir;
    auto socket = dir / "reopen.socket";
    ReopenServer::Limits limits;
    limits.connections = 16;
    limits.reserve = 8;
    // Nothing times out while the descriptors are counted.
    limits.idle = std::chrono::minutes(10);
    auto server = ReopenServer::listen(socket, [] {}, limits);
    ASSERT_TRUE(server) << server.error().chain();

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    // Room for a few connections besides the reserve; the cap would take all.
    tight.rlim_cur = open_descriptors() + 12;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    // The numbers under the limit still free, the pipe's end the holder keeps being one of them.
    std::size_t spare = tight.rlim_cur + 1 - descriptors_under(tight.rlim_cur);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(done[0]);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        // Each refused connect (a full backlog) is tried again until 40 are queued or accepted.
        for (int queued = 0, tries = 0; queued < 40 && tries < 100'000; ++tries) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                ++queued;
                continue;
            }
            ::close(fd);
            ::usleep(1000);
        }
        (void)!::write(done[1], "x", 1);
        // Held until the test ends it.
        for (;;) ::pause();
    }
    ::close(done[1]);
    // The pipe's end is read once the holder has queued all; until then the server accepts.
    QSocketNotifier finished(done[0], QSocketNotifier::Read);
    bool flooded = false;
    QObject::connect(&finished, &QSocketNotifier::activated, [&] { flooded = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return flooded; }, 60'000)) << "the flood did not come";
    // What the backlog still holds is accepted too.
    QCoreApplication::processEvents();
    std::size_t held = (*server)->connections();

    std::vector<int> reserve;
    for (std::size_t i = 0; i < limits.reserve; ++i) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        reserve.push_back(fd);
    }
    std::size_t opened = reserve.size();
    for (int fd : reserve) ::close(fd);
    ::close(done[0]);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    EXPECT_GE(held, 1u) << "the newest connection goes too";
    EXPECT_LE(held, spare - limits.reserve);
    EXPECT_EQ(opened, limits.reserve) << "the connections took the reserve";
}

TEST(NotifiedHotKeys, ForwardsToTheServiceAndDeliversWhatARoundTripLeftQueued) {
    platform::fake::FakeHotKeyDesktop desktop;
    auto service = notified(desktop.factory())();
    ASSERT_TRUE(service);
    std::vector<platform::HotKeyPress> presses;
    (*service)->set_press_handler([&](const platform::HotKeyPress& press) { presses.push_back(press); });
    auto id = (*service)->register_combo({false, false, true, true, 'v'});
    ASSERT_TRUE(id);
    EXPECT_TRUE(desktop.press({false, false, true, true, 'v'}));
    EXPECT_EQ(presses.size(), 2u);
    (*service)->unregister(*id);
    EXPECT_TRUE(desktop.registered.empty());
}

}  // namespace
}  // namespace quill::app::qt

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
