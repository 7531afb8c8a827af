#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A CLIPBOARD owner on a connection and a thread of its own that makes copies of text on a
// schedule, as an application would, and notes when each copy was made and first asked for.
// For the capture tests and benchmarks under an X server ($DISPLAY).
namespace quill::test {

class ScheduledOwner {
public:
    using Clock = std::chrono::steady_clock;

    struct Copy {
        // After the previous copy was made (the first: after the start), so that a late
        // thread never brings two copies closer together than asked.
        std::chrono::microseconds after;
        std::string text;
        // The first requests for the text that are answered with nothing, as weston's Xwayland
        // window manager answers while the Wayland client it took the clipboard for is not serving yet.
        int empty_answers = 0;
    };
    struct Log {
        Clock::time_point made;
        // The first request of any kind (the list of formats), and the first for the text.
        std::optional<Clock::time_point> first_request;
        std::optional<Clock::time_point> first_text_request;
    };

    // Starts at once; keeps serving the last copy for `linger` after making it. False from
    // ok() when there is no X display.
    ScheduledOwner(std::vector<Copy> schedule, std::chrono::milliseconds linger);
    ~ScheduledOwner();
    ScheduledOwner(const ScheduledOwner&) = delete;
    ScheduledOwner& operator=(const ScheduledOwner&) = delete;

    bool ok() const { return ok_; }
    // Waits until the schedule and its linger are over; then the log is complete.
    const std::vector<Log>& finish();

private:
    void run(std::vector<Copy> schedule, std::chrono::milliseconds linger);

    bool ok_ = false;
    std::vector<Log> log_;
    std::thread thread_;
};

}  // namespace quill::test
