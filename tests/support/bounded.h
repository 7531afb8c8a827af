#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace quill::test {

[[noreturn]] inline void run_limited(const std::function<bool()>& body, std::size_t memory, unsigned cpu_seconds) {
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves far more address space than any limit would allow.
    rlimit address{memory, memory};
    ::setrlimit(RLIMIT_AS, &address);
#else
    (void)memory;
#endif
    rlimit cpu{cpu_seconds, cpu_seconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
    // A call that blocks uses no processor time; this ends it long after any sound one.
    ::alarm(cpu_seconds * 4);
    bool passed = body();
    std::fflush(nullptr);
    std::_Exit(passed ? 0 : 1);
}

// Runs `body` in a child process of its own, with at most `memory` bytes of address space and
// `cpu_seconds` of processor time (and four times that in all), and expects it to return true
// having written nothing to standard error. A runaway (a decoder that never ends, a read that
// blocks for ever or wants gigabytes) then fails the test instead of wedging or exhausting the
// machine the tests run on.
inline void expect_bounded(const std::function<bool()>& body, std::size_t memory = std::size_t{1536} << 20,
                           unsigned cpu_seconds = 30) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_limited(body, memory, cpu_seconds), ::testing::ExitedWithCode(0), ::testing::Eq(std::string()));
}

}  // namespace quill::test
