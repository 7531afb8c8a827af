/*
 * Runs small shell scripts as paste probes to check how ProcessPasteProbes turns a child process
 * into an answer. The fixture writes each script into a temporary directory, a test starts it, and
 * settle polls until the state leaves Running. Ending an unfinished probe and failing to start a
 * missing program are covered as well.
 */
#include "platform/x11/paste_probe_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace quill::platform::x11 {
namespace {

namespace fs = std::filesystem;
using State = PasteProbe::State;

// Waits for a probe that is bound to end soon; the bound only stops a broken test.
State settle(PasteProbe& probe) {
    // 2000 polls 5 ms apart give up after about 10 seconds.
    for (int i = 0; i < 2000; ++i) {
        State state = probe.poll();
        if (state != State::Running) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return State::Running;
}

class ProbeProcess : public ::testing::Test {
protected:
    fs::path script(const std::string& body) {
        fs::path file = temp / ("probe-" + std::to_string(++count) + ".sh");
        // The temporary stream closes at the end of this statement; Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    test::TempDir temp;
    int count = 0;
};

TEST_F(ProbeProcess, TheExitStatusIsTheAnswer) {
    ProcessPasteProbes granted(script("[ \"$1\" = --check-paste-access ] && exit 0; exit 3"));
    auto probe = granted.start();
    ASSERT_TRUE(probe);
    EXPECT_EQ(settle(**probe), State::Granted);
    EXPECT_EQ((*probe)->poll(), State::Granted) << "asked again, the same answer";

    ProcessPasteProbes denied(script("exit 1"));
    auto no = denied.start();
    ASSERT_TRUE(no);
    EXPECT_EQ(settle(**no), State::Denied);
}

TEST_F(ProbeProcess, AProbeEndedWhileRunningIsKilledAndReaped) {
    fs::path pid_file = temp / "pid";
    // exec keeps the shell's process id, so the number written to the file is also that of the
    // sleep.
    ProcessPasteProbes hanging(script("echo $$ > " + pid_file.string() + "; exec sleep 60"));
    auto probe = hanging.start();
    ASSERT_TRUE(probe);
    for (int i = 0; i < 2000 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ((*probe)->poll(), State::Running);
    int pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0);
    probe->reset();
    // Signal 0 only tests for existence and still succeeds for a zombie, so its failure shows that
    // the child was reaped.
    EXPECT_NE(::kill(pid, 0), 0) << "no process, not even a zombie, is left";
}

TEST_F(ProbeProcess, AnExecutableThatIsNotThereCannotStart) {
    ProcessPasteProbes missing(temp / "nothing");
    EXPECT_FALSE(missing.start());
}

}  // namespace
}  // namespace quill::platform::x11
