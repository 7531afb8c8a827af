#pragma once

#include <chrono>
#include <filesystem>

#include "core/clock.h"
#include "core/error.h"

namespace quill::main {

inline constexpr const char* kLockFileName = "instance.lock";

// The advisory lock on "instance.lock" that keeps one process per data folder.
// Held while the object lives; the file itself is never deleted.
class InstanceLock {
public:
    enum class Mode {
        Once,      // a plain start: one attempt
        TakeOver,  // a relaunch: wait for the old process to let go
    };

    static Result<InstanceLock> acquire(const std::filesystem::path& data_folder, Mode mode, Clock& clock);

    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock& operator=(InstanceLock&&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

inline constexpr std::chrono::milliseconds kTakeOverWait{5000};
inline constexpr std::chrono::milliseconds kTakeOverStep{40};

}  // namespace quill::main
