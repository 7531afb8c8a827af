#pragma once

#include "core/timer.h"

namespace quill::app::qt {

// QTimers on the main thread. A tolerance of 5 % or more lets Qt coalesce the wake-ups.
class EventLoopTimers final : public Timers {
public:
    std::unique_ptr<Timer> start_repeating(std::chrono::milliseconds interval, std::chrono::milliseconds tolerance,
                                           std::function<void()> fire) override;
};

}  // namespace quill::app::qt
