// The real executables, started as a user would start them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::Process;
using test::TempDir;

// True once some process holds the lock on the file.
bool lock_is_held(const std::filesystem::path& file) {
    // Opened without O_CREAT, so asking does not create the file, and a missing file counts as not
    // held.
    int fd = ::open(file.c_str(), O_RDWR);
    if (fd < 0) return false;
    // LOCK_NB makes the attempt return at once. If it succeeds the lock was free, and closing the
    // descriptor gives it up again.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

bool wait_for_lock(const std::filesystem::path& file, std::chrono::milliseconds timeout = 10s) {
    // The steady clock keeps the limit right when the system time is changed.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (lock_is_held(file)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A running instance needs a desktop: the X server with-x11.sh gives this program (the windows
// stay offscreen). Without a runtime folder there is no reopen socket, so a second launch meets
// the lock rather than the first instance.
std::map<std::string, std::optional<std::string>> home_env(const TempDir& dir) {
    return {{"HOME", dir.path().string()},
            {"XDG_DATA_HOME", std::nullopt},
            {"XDG_RUNTIME_DIR", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

// --help answers at once, as --version does, whatever the display: it starts nothing and
// takes no lock.
TEST(StartupProcess, HelpPrintsTheStartOptionsAndExits) {
    test::TempDir dir;
    auto help = test::run_process({QUILLSTACK_BIN, "--help"}, home_env(dir), std::chrono::seconds(10));
    EXPECT_EQ(help.status, 0) << help.err;
    for (const char* option : {"--login-item", "--check-paste-access", "--resume-after-language-change",
                               "--resume-after-paste-grant", "--version", "--help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".local/share/Quillstack"));
}

// Neither display: both programs say so and end before the lock, so nothing waits holding it.
TEST(StartupProcess, EndsAtOnceWithoutADesktop) {
    TempDir dir;
    auto env = home_env(dir);
    env["DISPLAY"] = std::nullopt;
    const std::string message =
        "Error: No desktop session can be reached: neither the Wayland display (WAYLAND_DISPLAY) nor the X display "
        "(DISPLAY).\n";
    auto app = test::run_process({QUILLSTACK_BIN}, env);
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.err, message);
    auto watch = test::run_process({QUILLSTACK_CLI, "watch"}, env);
    EXPECT_EQ(watch.status, 1);
    EXPECT_EQ(watch.err, message);
    EXPECT_FALSE(std::filesystem::exists(dir / ".local/share/Quillstack/instance.lock"));

    env["WAYLAND_DISPLAY"] = "wayland-unreachable";
    env["DISPLAY"] = ":59999";
    auto unreachable = test::run_process({QUILLSTACK_BIN}, env);
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err, message);
}

TEST(StartupProcess, HoldsTheLockUntilTerminatedAndRefusesASecondCopy) {
    TempDir dir;
    auto lock_file = dir / ".local/share/Quillstack/instance.lock";
    Process first({QUILLSTACK_BIN}, home_env(dir));
    ASSERT_TRUE(wait_for_lock(lock_file)) << first.err();
    // The lock comes first; the history is opened right after it.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(dir / ".local/share/Quillstack/history.sqlite3") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(dir / ".local/share/Quillstack/history.sqlite3"));

    // The same environment leads to the same lock file, which is what makes the two copies
    // collide.
    auto second = test::run_process({QUILLSTACK_BIN}, home_env(dir));
    EXPECT_EQ(second.status, 1);
    // The ending is the C library's English text for EAGAIN, the error a non-blocking flock gives
    // when the lock is taken.
    EXPECT_EQ(second.err,
              "Error: Quillstack already running or history unavailable: Resource temporarily unavailable\n");

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(10s), 0);
    // Looked at after wait(), as the lock is sure to be gone once the process has ended.
    EXPECT_FALSE(lock_is_held(lock_file));
}

TEST(StartupProcess, ResumeWaitsForTheOldProcessToLetGo) {
    TempDir dir;
    auto lock_file = dir / ".local/share/Quillstack/instance.lock";
    Process old({QUILLSTACK_BIN}, home_env(dir));
    ASSERT_TRUE(wait_for_lock(lock_file));

    Process resumed({QUILLSTACK_BIN, "--resume-after-language-change"}, home_env(dir));
    std::this_thread::sleep_for(700ms);
    // wait(0ms) gives an empty optional while the process runs. The check is on having a status at
    // all, so an early exit with 0 fails it too.
    EXPECT_FALSE(resumed.wait(0ms)) << "gave up while the old process was still running";
    old.signal(SIGINT);
    EXPECT_EQ(old.wait(10s), 0);
    // The new process takes over and keeps running.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(resumed.wait(0ms)) << resumed.err();
    // The old process has already exited, so the holder must be the resumed one.
    EXPECT_TRUE(lock_is_held(lock_file));
    resumed.signal(SIGTERM);
    EXPECT_EQ(resumed.wait(10s), 0);
}

TEST(StartupProcess, ResumeTimesOutWhenTheLockStaysTaken) {
    TempDir dir;
    auto folder = dir / ".local/share/Quillstack";
    std::filesystem::create_directories(folder);
    // The test itself plays the old instance. It has to create the file, since no application has
    // run in this folder.
    int fd = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto started = std::chrono::steady_clock::now();
    auto resumed = test::run_process({QUILLSTACK_BIN, "--resume-after-paste-grant"}, home_env(dir));
    auto waited = std::chrono::steady_clock::now() - started;
    ::close(fd);
    EXPECT_EQ(resumed.status, 1);
    EXPECT_EQ(resumed.err, "Error: Could not take over the running instance: Resource temporarily unavailable\n");
    // The lower bound catches a launch that gives up at the first refusal instead of retrying for
    // its whole waiting time.
    EXPECT_GE(waited, 4900ms);
}

TEST(StartupProcess, ProbeWorksWithoutHome) {
    auto probe = test::run_process({QUILLSTACK_BIN, "--check-paste-access"},
                                   {{"HOME", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    // No display means no way to post keys.
    EXPECT_EQ(probe.status, 1);
    EXPECT_EQ(probe.err, "");

    auto start = test::run_process({QUILLSTACK_BIN}, {{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}});
    EXPECT_EQ(start.status, 1);
    EXPECT_EQ(start.err, "Error: Missing home directory\n");
}

// The controller cannot reach the display, and the alert about it cannot either: the
// failure still ends with status 1 and its line, not with the toolkit aborting.
TEST(StartupProcess, ControllerFailureWithAnUnreachableDisplayEndsWithTheErrorLine) {
    TempDir dir;
    auto env = home_env(dir);
    env["DISPLAY"] = ":59999";
    auto start = test::run_process({QUILLSTACK_BIN}, env);
    EXPECT_EQ(start.status, 1);
    EXPECT_TRUE(start.err.starts_with("Error: ")) << start.err;
    // The wording may vary, but exactly one newline means that nothing else, such as a toolkit
    // message, was printed beside the error.
    EXPECT_EQ(std::ranges::count(start.err, '\n'), 1) << start.err;
}

TEST(StartupProcess, CliInitCreatesAndReportsTheSchema) {
    TempDir dir;
    auto init = test::run_process({QUILLSTACK_CLI, "--data-dir", (dir / "data").string(), "init"}, {});
    EXPECT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(init.out, "schema version 4\n");
    // Run on the folder made just above, so it also shows that a second init accepts an existing
    // history and reports the same version.
    auto json = test::run_process({QUILLSTACK_CLI, "--data-dir", (dir / "data").string(), "init", "--json"}, {});
    EXPECT_EQ(json.out, "{\"schema_version\":4}\n");

    // Without --data-dir the tool has to arrive at the default folder under HOME, the one the
    // application uses.
    auto by_home = test::run_process({QUILLSTACK_CLI, "init"}, home_env(dir));
    EXPECT_EQ(by_home.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / ".local/share/Quillstack/history.sqlite3"));

    auto unknown = test::run_process({QUILLSTACK_CLI, "--data-dir", dir.path().string(), "frobnicate"}, {});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("Error: unknown command 'frobnicate'"), std::string::npos);
    EXPECT_NE(unknown.err.find("Usage:"), std::string::npos);
}

TEST(StartupProcess, CliRefusesANewerHistory) {
    TempDir dir;
    auto folder = dir / "data";
    std::filesystem::create_directories(folder);
    // Makes a database with no tables, marked as version 5, one above the 4 that init reports.
    auto made =
        test::run_process({"/usr/bin/sqlite3", (folder / "history.sqlite3").string(), "PRAGMA user_version=5;"}, {});
    // Without that file init would create a new history and succeed, which would hide the real
    // cause.
    ASSERT_EQ(made.status, 0) << made.err;
    auto init = test::run_process({QUILLSTACK_CLI, "--data-dir", folder.string(), "init"}, {});
    EXPECT_EQ(init.status, 1);
    EXPECT_EQ(init.err, "Error: This history was created by a newer version of Quillstack.\n");
}

}  // namespace
}  // namespace quill
