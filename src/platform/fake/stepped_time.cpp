/*
 * Simulates time for tests: advance() walks from one due instant to the next, moving the wall and
 * steady clocks together and running callbacks on the caller's thread. Timers sit in a shared
 * registry keyed by id, and destroying a timer's handle takes its entry out.
 */
#include "platform/fake/stepped_time.h"

namespace quill::platform::fake {

class SteppedTime::Handle final : public Timer {
public:
    Handle(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
    ~Handle() override {
        // The weak reference lets a handle outlive the clock: with the registry gone there is
        // nothing to erase.
        if (auto registry = registry_.lock()) registry->erase(id_);
    }

private:
    std::weak_ptr<Registry> registry_;
    std::uint64_t id_;
};

std::unique_ptr<Timer> SteppedTime::start_repeating(std::chrono::milliseconds interval, std::chrono::milliseconds,
                                                    std::function<void()> fire) {
    // With a zero interval a timer would stay due at the same instant and advance() would never
    // end.
    if (interval.count() <= 0) interval = std::chrono::milliseconds(1);
    std::uint64_t id = next_id_++;
    timers_->emplace(id, Entry{interval, steady_ + interval, std::move(fire)});
    return std::make_unique<Handle>(timers_, id);
}

std::size_t SteppedTime::running(std::chrono::milliseconds interval) const {
    std::size_t count = 0;
    for (const auto& [id, entry] : *timers_)
        if (entry.interval == interval) ++count;
    return count;
}

void SteppedTime::advance(std::chrono::milliseconds duration) {
    const auto target = steady_ + duration;
    for (;;) {
        // Searched afresh for each firing, since a callback may add or erase entries. On a tie the
        // lowest id wins, the timer started first. With timers of 100 and 250 ms, advance(300)
        // from their start fires at 100, 200, 250 and 300.
        auto earliest = timers_->end();
        for (auto it = timers_->begin(); it != timers_->end(); ++it)
            if (it->second.due <= target && (earliest == timers_->end() || it->second.due < earliest->second.due))
                earliest = it;
        if (earliest == timers_->end()) break;
        wall_ms_ += std::chrono::duration_cast<std::chrono::milliseconds>(earliest->second.due - steady_).count();
        steady_ = earliest->second.due;
        // Rescheduled before the callback runs, because the callback may erase this entry and
        // invalidate the iterator.
        earliest->second.due += earliest->second.interval;
        ++firings;
        // The firing may stop this timer or others; keep the callback alive through it.
        auto fire = earliest->second.fire;
        fire();
    }
    wall_ms_ += std::chrono::duration_cast<std::chrono::milliseconds>(target - steady_).count();
    steady_ = target;
}

}  // namespace quill::platform::fake
