/*
 * Shell scripts take the place of the program that start_paste_probe launches, and
 * poll_paste_probe is asked until it reports something other than Running. Exit status 0 means
 * granted; another status, death by a signal or a passed deadline means denied. The deadline
 * follows the fake clock, so it passes only when a test advances it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "output/paste_probe.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace quill::output {
namespace {

using namespace std::chrono_literals;

std::filesystem::path script(const test::TempDir& dir, const std::string& name, const std::string& body) {
    auto path = dir / name;
    // The temporary stream closes at the end of this statement; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

// Sleeps in real time and never advances the clock, so it suits only scripts that end by
// themselves.
ProbeState settle(PasteProbe& probe, Clock& clock) {
    for (;;) {
        ProbeState state = poll_paste_probe(probe, clock);
        if (state != ProbeState::Running) return state;
        ::usleep(5000);
    }
}

TEST(PasteProbe, TheChildsExitStatusIsTheAnswer) {
    test::TempDir dir;
    test::FakeClock clock;
    // The probe asks with the one option; anything else is not the probe.
    auto granted = start_paste_probe(script(dir, "yes", "[ \"$1\" = --check-paste-access ] && [ $# -eq 1 ]"), clock);
    ASSERT_TRUE(granted) << granted.error().chain();
    EXPECT_EQ(settle(*granted, clock), ProbeState::Granted);

    auto denied = start_paste_probe(script(dir, "no", "exit 1"), clock);
    ASSERT_TRUE(denied);
    EXPECT_EQ(settle(*denied, clock), ProbeState::Denied);

    auto crashed = start_paste_probe(script(dir, "crash", "kill -SEGV $$"), clock);
    ASSERT_TRUE(crashed);
    EXPECT_EQ(settle(*crashed, clock), ProbeState::Denied);
}

TEST(PasteProbe, AHungProbeIsDeniedAtItsDeadline) {
    test::TempDir dir;
    test::FakeClock clock;
    // With exec the sleep takes over the shell's process, so the child's pid is the sleep itself.
    auto probe = start_paste_probe(script(dir, "hang", "exec sleep 60"), clock);
    ASSERT_TRUE(probe);
    pid_t child = probe->child;
    EXPECT_EQ(poll_paste_probe(*probe, clock), ProbeState::Running);
    // 2999 ms is still within the limit; one more makes 3000, and the deadline counts as reached.
    clock.advance(2999ms);
    EXPECT_EQ(poll_paste_probe(*probe, clock), ProbeState::Running);
    clock.advance(1ms);
    EXPECT_EQ(poll_paste_probe(*probe, clock), ProbeState::Denied);
    // Stopped and reaped, not left behind.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(poll_paste_probe(*probe, clock), ProbeState::Denied);
}

TEST(PasteProbe, AMissingProgramIsAnError) {
    test::FakeClock clock;
    EXPECT_FALSE(start_paste_probe("/nonexistent/quillstack", clock));
    auto self = own_executable();
    ASSERT_TRUE(self);
    EXPECT_TRUE(std::filesystem::exists(*self));
}

}  // namespace
}  // namespace quill::output
