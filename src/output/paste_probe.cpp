/*
 * Asks a child process whether pasting is allowed and turns its exit into an answer.
 * start_paste_probe() spawns the child and fixes its deadline; poll_paste_probe() is then called
 * until it stops returning Running. A final answer clears the child's id to -1, so the caller must
 * keep a Granted: polling again gives Denied.
 */
#include "output/paste_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace quill::output {

Result<PasteProbe> start_paste_probe(const std::filesystem::path& executable, Clock& clock) {
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) return fail(Error::os(error));
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    std::string path = executable.string();
    char* argv[] = {path.data(), const_cast<char*>(kCheckPasteAccess), nullptr};
    pid_t child = -1;
    int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return fail(Error::os(error, path));
    return PasteProbe{child, clock.monotonic() + kProbeDeadline};
}

ProbeState poll_paste_probe(PasteProbe& probe, Clock& clock) {
    // To waitpid() and kill(), 0 and -1 mean groups of processes, so such an id must not reach
    // them.
    if (probe.child <= 0) return ProbeState::Denied;
    int status = 0;
    pid_t done = ::waitpid(probe.child, &status, WNOHANG);
    if (done == probe.child) {
        probe.child = -1;
        // Only a normal exit with code 0 grants; a crash or any other code denies.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ProbeState::Granted : ProbeState::Denied;
    }
    if (done < 0) {
        probe.child = -1;
        return ProbeState::Denied;
    }
    if (clock.monotonic() < probe.deadline) return ProbeState::Running;
    // A hung probe is given up; reaping it keeps it from lingering as a zombie.
    ::kill(probe.child, SIGKILL);
    ::waitpid(probe.child, &status, 0);
    probe.child = -1;
    return ProbeState::Denied;
}

Result<std::filesystem::path> own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail(Error::os(error.value(), "/proc/self/exe"));
    return path;
}

}  // namespace quill::output
