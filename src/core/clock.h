#pragma once

#include <chrono>
#include <cstdint>

namespace quill {

// Wall time for stored times, monotonic time for waits and intervals; tests step both.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    virtual std::int64_t now_ms() = 0;
    virtual std::chrono::steady_clock::time_point monotonic() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

Clock& system_clock();

}  // namespace quill
