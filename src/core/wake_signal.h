#pragma once

#include "core/file_descriptor.h"

namespace quill {

// Ends another thread's wait on a file descriptor (poll() on fd()): a stop request, or work
// that came in while it waited for something else. notify() may be called from any thread;
// the waiting thread clears the signal before it looks for the work.
class WakeSignal {
public:
    WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Readable (POLLIN) while signalled.
    int fd() const { return fd_.get(); }
    void notify() const;
    // Whether it was signalled since the last clear; signalled no more afterwards.
    bool clear() const;
    // Waits at most `timeout_ms` (negative: no limit) for a notify; true when one came.
    bool wait(int timeout_ms) const;

private:
    FileDescriptor fd_;
};

}  // namespace quill
