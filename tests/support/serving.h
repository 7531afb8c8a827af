#pragma once

#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/clipboard_writer.h"
#include "support/process.h"

namespace quill::test {

// Runs a program that reads the clipboard while the writer, on this thread, serves it: the
// writer answers only when its events are dispatched, as the main loop does.
inline Finished run_while_serving(platform::ClipboardWriter& writer, std::vector<std::string> argv,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    Process process(std::move(argv), {});
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Finished finished;
    for (;;) {
        if (auto status = process.wait(std::chrono::milliseconds(0))) {
            finished.status = *status;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        pollfd descriptor{writer.event_descriptor(), POLLIN, 0};
        ::poll(&descriptor, 1, 5);
        writer.dispatch_events();
    }
    finished.out = process.out();
    finished.err = process.err();
    return finished;
}

// Dispatches the writer's events until `done` holds (or the time runs out).
template <class Done>
bool serve_until(platform::ClipboardWriter& writer, Done done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd descriptor{writer.event_descriptor(), POLLIN, 0};
        ::poll(&descriptor, 1, 5);
        writer.dispatch_events();
    }
    return true;
}

}  // namespace quill::test
