#pragma once

#include <cstddef>

// The C library's allocator, set once at the start of a program.
namespace quill {

// glibc lets its trim threshold follow the largest block freed (up to 64 MiB), after which a
// thread's arena keeps whatever it freed below that: after each search of the history's
// helper threads a few MiB stayed resident. A fixed threshold gives freed memory back.
void return_freed_memory();

// Gives the free pages of every heap back to the system, also those below the top of a heap,
// which the trim threshold alone leaves; after work on a large copy.
void release_free_memory();

// A copy this large leaves enough freed memory behind to be worth release_free_memory().
inline constexpr std::size_t kLargeCopyBytes = std::size_t{1} << 20;

}  // namespace quill
