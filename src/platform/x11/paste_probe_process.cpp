/*
 * Runs a program as a child process and reads its exit as a yes or no. start() spawns the child
 * and hands its pid to a probe, which from then on is responsible for reaping it, either in poll()
 * or in its destructor.
 */
#include "platform/x11/paste_probe_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace quill::platform::x11 {
namespace {

class ProcessProbe final : public PasteProbe {
public:
    explicit ProcessProbe(pid_t pid) : pid_(pid) {}
    ProcessProbe(const ProcessProbe&) = delete;
    ProcessProbe& operator=(const ProcessProbe&) = delete;

    ~ProcessProbe() override {
        // After poll() has reaped the child, its pid may belong to another process, so it must not
        // be signalled any more.
        if (state_ != State::Running) return;
        ::kill(pid_, SIGKILL);
        // Waiting after the kill keeps a zombie from being left behind; an interrupted wait is
        // repeated.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }

    // Never blocks, and once the answer is final it is repeated without another waitpid. Exit
    // status 0 gives Granted; status 1 or death by a signal gives Denied.
    State poll() override {
        if (state_ != State::Running) return state_;
        int status = 0;
        pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == 0) return State::Running;
        if (got < 0 && errno == EINTR) return State::Running;
        // Reaped, or gone in a way that can no longer be asked: either way it said no more.
        state_ = got == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? State::Granted : State::Denied;
        return state_;
    }

private:
    pid_t pid_;
    State state_ = State::Running;
};

}  // namespace

Result<std::unique_ptr<PasteProbe>> ProcessPasteProbes::start() {
    posix_spawn_file_actions_t actions;
    // The posix_spawn functions return the error number instead of setting errno.
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) return fail(Error::os(error, "posix_spawn"));
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    // argv needs writable strings, so both are local copies that live until the spawn has
    // returned.
    std::string program = executable_.string();
    std::string option = "--check-paste-access";
    char* argv[] = {program.data(), option.data(), nullptr};
    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return fail(Error::os(error, program));
    return std::unique_ptr<PasteProbe>(std::make_unique<ProcessProbe>(pid));
}

std::filesystem::path own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("/proc/self/exe") : path;
}

}  // namespace quill::platform::x11
