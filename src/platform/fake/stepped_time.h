#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/clock.h"
#include "core/timer.h"

namespace quill::platform::fake {

// A clock and timers that move only when a test moves them: advance() fires every timer
// that falls due on the way, at its due instant, in order. Timers may be started and
// stopped from inside a firing.
class SteppedTime final : public Clock, public Timers {
public:
    std::int64_t now_ms() override { return wall_ms_; }
    std::chrono::steady_clock::time_point monotonic() override {
        auto now = steady_;
        steady_ += step_on_read;
        wall_ms_ += step_on_read.count();
        return now;
    }
    void sleep_for(std::chrono::milliseconds duration) override {
        ++sleeps;
        advance(duration);
    }
    // Sets the wall clock (the monotonic one goes on from where it is).
    void set_now_ms(std::int64_t ms) { wall_ms_ = ms; }

    std::unique_ptr<Timer> start_repeating(std::chrono::milliseconds interval, std::chrono::milliseconds tolerance,
                                           std::function<void()> fire) override;

    void advance(std::chrono::milliseconds duration);

    // Timers running now, and those with this interval.
    std::size_t running() const { return timers_->size(); }
    std::size_t running(std::chrono::milliseconds interval) const;
    // Every firing so far, and every sleep.
    int firings = 0;
    int sleeps = 0;
    // For work that reads for a time budget: each reading of the monotonic clock moves both
    // clocks on by this much, firing no timer on the way.
    std::chrono::milliseconds step_on_read{0};

private:
    struct Entry {
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
        std::function<void()> fire;
    };
    using Registry = std::map<std::uint64_t, Entry>;
    class Handle;

    std::int64_t wall_ms_ = 1'700'000'000'000;
    std::chrono::steady_clock::time_point steady_{};
    std::uint64_t next_id_ = 1;
    std::shared_ptr<Registry> timers_ = std::make_shared<Registry>();
};

}  // namespace quill::platform::fake
