#pragma once

#include <cstddef>
#include <deque>

#include "app/controller_event.h"

namespace quill::app {

class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void handle(const ControllerEvent& event) = 0;
};

// The main thread's event queue. Modal loops (dialogs, the settings window, menus) deliver
// callbacks while an action is still running; those events only queue up, and the
// outermost post() takes them next, so no handler ever runs inside another.
class EventPump {
public:
    explicit EventPump(EventHandler& handler) : handler_(handler) {}
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // Appends the event and, unless a post further up the call stack is draining already,
    // handles every waiting event in order. A stop event ends the draining; what follows
    // it waits for the next post. A tick that finds the same tick waiting joins it, so a
    // modal dialog's minutes of timer callbacks run once afterwards, not in a burst.
    void post(ControllerEvent event);

    // True while an event is being handled (the controller state is borrowed).
    bool draining() const { return draining_; }
    std::size_t waiting() const { return queue_.size(); }

private:
    EventHandler& handler_;
    std::deque<ControllerEvent> queue_;
    bool draining_ = false;
};

}  // namespace quill::app
