/*
 * Drains the queue from the outermost post(), while posts made during handling only append to it.
 */
#include "app/event_pump.h"

#include <algorithm>

namespace quill::app {
namespace {

// Clears the flag even when a handler throws; left set, it would make later posts queue without
// being handled.
class DrainGuard {
public:
    explicit DrainGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~DrainGuard() { flag_ = false; }
    DrainGuard(const DrainGuard&) = delete;
    DrainGuard& operator=(const DrainGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

void EventPump::post(ControllerEvent event) {
    bool merged = event.kind == ControllerEvent::Kind::Action && is_tick(event.code) &&
                  std::ranges::find(queue_, event) != queue_.end();
    if (!merged) queue_.push_back(std::move(event));
    if (draining_) return;
    DrainGuard guard(draining_);
    while (!queue_.empty()) {
        // Taken off the queue before it is handled, so the same tick posted meanwhile queues anew
        // instead of merging.
        ControllerEvent next = std::move(queue_.front());
        queue_.pop_front();
        if (next.kind == ControllerEvent::Kind::Stop) break;
        handler_.handle(next);
    }
}

}  // namespace quill::app
