#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quill::test {

// Polls `condition` until it holds or `timeout` has passed; for waiting on another process.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace quill::test
