#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/clip_content.h"
#include "core/wake_signal.h"

namespace quill::platform::wayland {

// More pastes at once than any desktop makes; past it a request is closed unserved, so that a
// flood of requests cannot take every descriptor.
inline constexpr std::size_t kMostPastes = 64;
// A paster that takes nothing for this long has gone away.
inline constexpr std::chrono::seconds kPasterIdle{30};

// Writes the clipboard's data into the pipes of pasters: one thread ("quillstack-paste") serves
// every paste at once, a piece whenever its pipe has room, so a slow paster holds up nobody and
// many pastes cost one thread. The thread starts with the first paste.
class PasteServer {
public:
    explicit PasteServer(std::size_t most_pastes = kMostPastes);
    ~PasteServer();
    PasteServer(const PasteServer&) = delete;
    PasteServer& operator=(const PasteServer&) = delete;

    // Takes `fd`, the write end of a paster's pipe: writes `data` into it and closes it. A
    // paste over the limit, or one the thread cannot be started for, is closed at once: the
    // paster gets nothing, and this process goes on.
    void serve(std::shared_ptr<const Bytes> data, int fd);

private:
    struct Paste {
        std::shared_ptr<const Bytes> data;
        int fd = -1;
        std::size_t offset = 0;
        std::chrono::steady_clock::time_point last_progress;
    };

    void run(std::stop_token stop);
    // One piece into a pipe with room; false once the paste is over (all written, or the
    // paster gone).
    static bool write_some(Paste& paste);

    const std::size_t most_pastes_;
    WakeSignal wake_;
    std::mutex mutex_;
    // Pastes handed over and not yet taken by the thread, and all those not finished.
    std::vector<Paste> incoming_;
    std::size_t unfinished_ = 0;
    std::jthread thread_;
};

}  // namespace quill::platform::wayland
