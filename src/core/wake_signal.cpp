/*
 * Wakes a polling thread through an eventfd counter: notify() adds one, wait() polls without using
 * it up, and clear() reads it back to zero.
 */
#include "core/wake_signal.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

namespace quill {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeSignal::notify() const {
    std::uint64_t one = 1;
    (void)!::write(fd_.get(), &one, sizeof one);
}

// Several notifies merge into one count; with none, the non-blocking read fails at once.
bool WakeSignal::clear() const {
    std::uint64_t count = 0;
    return ::read(fd_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

bool WakeSignal::wait(int timeout_ms) const {
    pollfd descriptor{fd_.get(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&descriptor, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace quill
