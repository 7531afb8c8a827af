/*
 * Finds the path of the running program and starts a program as a detached process, using the
 * Linux /proc link and posix_spawn.
 */
#include "app/qt/relaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>

namespace quill::app::qt {
namespace {

constexpr TextPair kRelaunchFailed{"Couldn’t restart Quillstack.", "Не вдалося перезапустити Quillstack."};

// Ties the two C objects to a scope, so each return from spawn_detached destroys them.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same objects twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

std::filesystem::path own_executable() {
    constexpr std::string_view kProcess = "/proc/self/exe";
    constexpr std::string_view kReplaced = " (deleted)";
    std::error_code error;
    // Linux appends " (deleted)" to the link's target once the running file has been unlinked or
    // replaced.
    std::string path = std::filesystem::read_symlink(kProcess, error).string();
    if (error || path.empty() || path.front() != '/') return std::filesystem::path(kProcess);
    // An update replaced the file: the program installed now is the one to start.
    if (path.ends_with(kReplaced) && ::access(path.c_str(), X_OK) != 0) path.resize(path.size() - kReplaced.size());
    // Covers a program that is gone or not executable; the /proc link still leads to the running
    // image.
    if (::access(path.c_str(), X_OK) != 0) return std::filesystem::path(kProcess);
    return path;
}

Result<> spawn_detached(const std::filesystem::path& executable, std::string_view option) {
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    // This process keeps SIGINT and SIGTERM blocked for its own handling; the new one must not inherit that.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    // The signal mask set above takes effect only with POSIX_SPAWN_SETSIGMASK.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

    std::string program = executable.string();
    std::string argument(option);
    // argv needs writable char pointers, so both strings are local copies that live through the
    // call.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself instead of reporting it through errno.
    if (int error = posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, argv, environ); error != 0)
        return fail(Error(kRelaunchFailed, Error::os(error, program)));
    return {};
}

}  // namespace quill::app::qt
