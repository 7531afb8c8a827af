#pragma once

#include "core/clock.h"

namespace quill::test {

// Time moves only when a test (or a sleep) moves it.
class FakeClock final : public Clock {
public:
    std::int64_t now_ms() override { return wall_ms; }
    std::chrono::steady_clock::time_point monotonic() override { return steady; }
    void sleep_for(std::chrono::milliseconds duration) override {
        steady += duration;
        wall_ms += duration.count();
        ++sleeps;
    }
    void advance(std::chrono::milliseconds duration) {
        steady += duration;
        wall_ms += duration.count();
    }

    std::int64_t wall_ms = 1'700'000'000'000;
    std::chrono::steady_clock::time_point steady{};
    int sleeps = 0;
};

}  // namespace quill::test
