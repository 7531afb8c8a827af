/*
 * Runs the program's startup sequence in-process against fake services and checks its exit status,
 * error line, alert and the request handed to the controller. A Harness supplies the environment,
 * clock, paste access and controller and records what startup does with them, while a HeldLock
 * plays an instance that is already running. The cases follow the sequence: option parsing and the
 * paste probe, the thread check, the data folder, the lock, and finally the controller. The last
 * test exercises the lock on its own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "instance/instance_lock.h"
#include "instance/startup.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/stepped_time.h"
#include "support/temp_dir.h"

namespace quill::main {
namespace {

using platform::fake::SteppedTime;
using test::TempDir;

// The defaults describe a launch that succeeds apart from an empty environment, so a test sets at
// least a data or home folder to reach the controller. What was recorded stays between runs of the
// same harness.
struct Harness {
    std::map<std::string, std::string> env;
    platform::fake::SteppedTime clock;
    platform::fake::FakePasteAccess paste{true};
    bool main_thread = true;
    std::optional<app::StartRequest> started;
    Result<> start_result{};
    // Stays empty until show_start_failure is called, which is how tests tell an alert from a mere
    // line in the error stream.
    std::optional<std::string> alert;
    std::ostringstream errors;

    // The callbacks capture this and the pointers refer to members, so the harness must outlive
    // the returned services and stay where it is. ask_running_instance is left unset; a test that
    // needs it fills it in.
    StartupServices services() {
        StartupServices s;
        // An absent variable gives nullopt and an empty one gives "", so tests can present both to
        // startup.
        s.environment = [this](const char* name) -> std::optional<std::string> {
            auto found = env.find(name);
            if (found == env.end()) return std::nullopt;
            return found->second;
        };
        s.clock = &clock;
        s.paste_access = &paste;
        s.on_main_thread = [this] { return main_thread; };
        s.start_controller = [this](const app::StartRequest& request) {
            // Stored before the result is returned, so the request can be inspected even when the
            // start is made to fail.
            started = request;
            return start_result;
        };
        s.show_start_failure = [this](const Error& error) { alert = error.message(); };
        s.errors = &errors;
        return s;
    }

    int run(std::vector<std::string> arguments) { return main::run(arguments, services()); }
};

// Holds the lock the way another process would: its own open file description.
class HeldLock {
public:
    // A flock lock belongs to the open file description, so a second open of the same file
    // conflicts even within one process and no child process is needed. LOCK_NB turns an
    // unexpected holder into a failed check rather than a hang.
    explicit HeldLock(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        fd_ = ::open((folder / kLockFileName).c_str(), O_RDWR | O_CREAT, 0600);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the only descriptor of this description also releases the lock.
    ~HeldLock() { ::close(fd_); }

private:
    int fd_;
};

TEST(StartOption, OnlyTheExactFirstArgumentCounts) {
    using V = std::vector<std::string>;
    // The rows giving None are near misses: one letter more, a shortened name, upper case, an
    // appended value, and a valid option in second place.
    const std::pair<V, StartOption> kCases[] = {
        {V{}, StartOption::None},
        {V{"--check-paste-access"}, StartOption::CheckPasteAccess},
        {V{"--resume-after-paste-grant"}, StartOption::ResumeAfterPasteGrant},
        {V{"--resume-after-language-change"}, StartOption::ResumeAfterLanguageChange},
        {V{"--login-item"}, StartOption::LoginItem},
        {V{"--login-items"}, StartOption::None},
        {V{"--other", "--check-paste-access"}, StartOption::None},
        {V{"--CHECK-PASTE-ACCESS"}, StartOption::None},
        {V{"--check-paste"}, StartOption::None},
        {V{"--check-paste-access=1"}, StartOption::None},
    };
    for (const auto& [args, option] : kCases)
        EXPECT_EQ(parse_start_option(args), option) << (args.empty() ? "(none)" : args.front());
}

TEST(DataFolder, PrefersAnAbsoluteXdgDataHome) {
    auto env = [](std::map<std::string, std::string> values) {
        // The map is captured by value because the returned lambda outlives the parameter.
        return [values](const char* name) -> std::optional<std::string> {
            auto found = values.find(name);
            if (found == values.end()) return std::nullopt;
            return found->second;
        };
    };
    EXPECT_EQ(*data_folder(env({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}})), "/x/data/Quillstack");
    // A relative XDG_DATA_HOME is ignored rather than resolved against the working directory, and
    // the folder under HOME is used instead.
    EXPECT_EQ(*data_folder(env({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}})),
              "/home/u/.local/share/Quillstack");
    EXPECT_EQ(*data_folder(env({{"HOME", "/home/u"}})), "/home/u/.local/share/Quillstack");
    EXPECT_EQ(*data_folder(env({{"XDG_DATA_HOME", "/x"}})), "/x/Quillstack");
    // Neither row leaves a usable folder: a relative path with no HOME, and two variables that are
    // set but empty. An empty HOME thus counts as a missing one.
    for (auto values : {std::map<std::string, std::string>{{"XDG_DATA_HOME", "rel"}},
                        std::map<std::string, std::string>{{"HOME", ""}, {"XDG_DATA_HOME", ""}}}) {
        auto missing = data_folder(env(values));
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().message(), "Missing home directory");
    }
}

TEST(Startup, ProbeAnswersBeforeAnyOtherStep) {
    Harness h;
    // Either condition would make an ordinary launch return 1 with an error line, so a status of 0
    // shows that the probe is answered ahead of both checks. The status is the answer: 0 for
    // allowed, 1 for not.
    h.main_thread = false;  // and no HOME at all
    EXPECT_EQ(h.run({"--check-paste-access"}), 0);
    h.paste.allowed = false;
    EXPECT_EQ(h.run({"--check-paste-access"}), 1);
    EXPECT_FALSE(h.started);
    EXPECT_EQ(h.errors.str(), "");
}

TEST(Startup, ProbeAsSecondArgumentIsIgnored) {
    TempDir dir;
    Harness h;
    h.env["HOME"] = dir.path();
    // An unknown first argument is no error; the launch goes on as a plain one.
    EXPECT_EQ(h.run({"--verbose", "--check-paste-access"}), 0);
    ASSERT_TRUE(h.started);
    EXPECT_FALSE(h.started->resumed_after_paste_grant);
    EXPECT_FALSE(h.started->clipboard_name);
    EXPECT_EQ(h.started->data_folder, dir.path() / ".local/share/Quillstack");
    EXPECT_TRUE(std::filesystem::exists(h.started->data_folder / kLockFileName));
}

TEST(Startup, FailuresBeforeTheControllerOnlyWriteOneLine) {
    Harness h;
    // HOME is missing here too, so the message also shows that the thread is checked before the
    // data folder.
    h.main_thread = false;
    EXPECT_EQ(h.run({}), 1);
    EXPECT_EQ(h.errors.str(), "Error: Quillstack requires the main thread\n");

    Harness no_home;
    EXPECT_EQ(no_home.run({}), 1);
    EXPECT_EQ(no_home.errors.str(), "Error: Missing home directory\n");
    EXPECT_FALSE(no_home.alert);
}

TEST(Startup, UncreatableDataFolderReportsTheSystemError) {
    TempDir dir;
    std::filesystem::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0500);
    // Mode 0500 lets the owner list and enter the folder but create nothing in it. Root is not
    // held to that, so the expected error would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    Harness h;
    h.env["XDG_DATA_HOME"] = (dir / "ro").string();
    EXPECT_EQ(h.run({}), 1);
    EXPECT_NE(h.errors.str().find("Permission denied"), std::string::npos) << h.errors.str();
}

TEST(Startup, SecondInstanceIsRefused) {
    TempDir dir;
    HeldLock other(dir / "Quillstack");
    Harness h;
    h.env["XDG_DATA_HOME"] = dir.path();
    EXPECT_EQ(h.run({}), 1);
    EXPECT_EQ(h.errors.str(),
              "Error: Quillstack already running or history unavailable: Resource temporarily unavailable\n");
    EXPECT_FALSE(h.started);
    EXPECT_FALSE(h.alert);
    // A plain launch tries the lock once and does not wait, unlike a resumed one.
    EXPECT_EQ(h.clock.sleeps, 0);
}

TEST(Startup, ASecondLaunchThatTheRunningInstanceAnswersEndsQuietly) {
    TempDir dir;
    HeldLock other(dir / "Quillstack");
    struct Case {
        std::vector<std::string> arguments;
        bool answers;
        // Whether startup is expected to call ask_running_instance at all; answers is what the
        // fake returns if it does.
        bool asks;
        int status;
    };
    const Case cases[] = {
        {{}, true, true, 0},
        {{"--unknown"}, true, true, 0},
        // Nobody answered within the second (the lock is quillstack-cli watch's): the message stands.
        {{}, false, true, 1},
        // A login launch shows nothing, also not in the running instance.
        {{"--login-item"}, true, false, 1},
    };
    for (const Case& c : cases) {
        Harness h;
        h.env["XDG_DATA_HOME"] = dir.path();
        std::vector<std::filesystem::path> asked;
        StartupServices services = h.services();
        services.ask_running_instance = [&](const std::filesystem::path& folder) {
            asked.push_back(folder);
            return c.answers;
        };
        // Called directly because h.run would build a fresh set of services without the callback
        // added above.
        EXPECT_EQ(main::run(c.arguments, services), c.status);
        EXPECT_EQ(asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(asked[0], dir / "Quillstack");
        }
        EXPECT_EQ(h.errors.str().empty(), c.status == 0) << h.errors.str();
        EXPECT_FALSE(h.started);
    }
}

TEST(Startup, ResumeGivesUpAfterFiveSecondsInFortyMillisecondSteps) {
    TempDir dir;
    HeldLock other(dir / "Quillstack");
    Harness h;
    h.env["XDG_DATA_HOME"] = dir.path();
    EXPECT_EQ(h.run({"--resume-after-paste-grant"}), 1);
    EXPECT_EQ(h.errors.str(), "Error: Could not take over the running instance: Resource temporarily unavailable\n");
    // 125 sleeps of 40 ms make 5000 ms. They are counted on the fake clock, so a change to either
    // the step or the limit shows up here.
    EXPECT_EQ(h.clock.sleeps, 125);
}

// What the start option tells the controller.
struct OptionFlags {
    const char* name;
    std::vector<std::string> args;
    bool login_item_launch;
    bool resumed_after_paste_grant;
};

class StartupFlags : public ::testing::TestWithParam<OptionFlags> {};

// No one holds the lock, so the resume options get through as well. A resume after a language
// change sets neither flag and looks like a plain launch to the controller.
TEST_P(StartupFlags, TheOptionTellsTheController) {
    TempDir dir;
    Harness h;
    h.env["XDG_DATA_HOME"] = dir.path();
    EXPECT_EQ(h.run(GetParam().args), 0);
    ASSERT_TRUE(h.started);
    EXPECT_EQ(h.started->login_item_launch, GetParam().login_item_launch);
    EXPECT_EQ(h.started->resumed_after_paste_grant, GetParam().resumed_after_paste_grant);
}

INSTANTIATE_TEST_SUITE_P(Startup, StartupFlags,
                         ::testing::Values(OptionFlags{"None", {}, false, false},
                                           OptionFlags{"LoginItem", {"--login-item"}, true, false},
                                           OptionFlags{"ResumeAfterPasteGrant", {"--resume-after-paste-grant"}, false, true},
                                           OptionFlags{"ResumeAfterLanguageChange", {"--resume-after-language-change"},
                                                       false, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Startup, ControllerFailureShowsTheAlertAndTheChain) {
    TempDir dir;
    Harness h;
    h.env["XDG_DATA_HOME"] = dir.path();
    // An error with a cause: the alert gets only the outer message, while the error stream gets
    // the whole chain joined by colons.
    h.start_result = fail(Error(Text::same("outer"), Error::plain("inner")));
    EXPECT_EQ(h.run({}), 1);
    EXPECT_EQ(h.alert, "outer");
    EXPECT_EQ(h.errors.str(), "Error: outer: inner\n");
}

TEST(InstanceLock, LockFileIsPrivateAndKept) {
    TempDir dir;
    platform::fake::SteppedTime clock;
    {
        // The inner scope decides when the lock is released: the second attempt fails while the
        // first lock lives, and the one after the scope succeeds.
        auto lock = InstanceLock::acquire(dir.path(), InstanceLock::Mode::Once, clock);
        ASSERT_TRUE(lock);
        auto again = InstanceLock::acquire(dir.path(), InstanceLock::Mode::Once, clock);
        EXPECT_FALSE(again);
    }
    // The struct keyword is required because the function stat hides the type of the same name.
    struct stat info {};
    // The lock is already released here, so finding the file shows that releasing does not delete
    // it. The mask drops the file type bits and leaves the permissions.
    ASSERT_EQ(::stat((dir / kLockFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(InstanceLock::acquire(dir.path(), InstanceLock::Mode::Once, clock));
}

}  // namespace
}  // namespace quill::main
