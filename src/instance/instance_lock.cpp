/*
 * Opens or creates the lock file in the data folder and takes an exclusive flock on it, trying
 * once or repeating until a deadline. The open descriptor carries the lock: the InstanceLock that
 * owns it hands it over when moved and lets go by closing it.
 */
#include "instance/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "store/database.h"

namespace quill::main {

Result<InstanceLock> InstanceLock::acquire(const std::filesystem::path& data_folder, Mode mode, Clock& clock) {
    auto path = data_folder / kLockFileName;
    // Never through a link: the lock must be on this folder's own file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0 && errno == ELOOP) return fail(store::symbolic_link_refused(path));
    if (fd < 0) return fail(Error::os(errno, path.string()));
    // Owns fd from here on, so each failure return below also closes it.
    InstanceLock lock(fd);

    auto deadline = clock.monotonic() + kTakeOverWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        int err = errno;
        Error cause = Error::os(err);
        if (mode == Mode::Once)
            return fail(Error(Text::same("Quillstack already running or history unavailable"), std::move(cause)));
        // Only a lock held elsewhere is worth another try. With 5000 ms and steps of 40 ms that is
        // at most about 125 waits.
        if (err != EWOULDBLOCK || clock.monotonic() >= deadline)
            return fail(Error(Text::same("Could not take over the running instance"), std::move(cause)));
        clock.sleep_for(kTakeOverStep);
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quill::main
