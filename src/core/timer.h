#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quill {

// A repeating timer on the main thread; it stops when the object goes away.
class Timer {
public:
    virtual ~Timer() = default;
};

// The application's timers, so tests step time instead of waiting for it.
class Timers {
public:
    virtual ~Timers() = default;
    // `fire` runs every `interval` on the main thread; the system may move a firing by up
    // to `tolerance` to save wake-ups.
    virtual std::unique_ptr<Timer> start_repeating(std::chrono::milliseconds interval,
                                                   std::chrono::milliseconds tolerance, std::function<void()> fire) = 0;
};

}  // namespace quill
