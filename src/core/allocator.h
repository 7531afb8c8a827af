#pragma once

// The C library's allocator, set once at the start of a program.
namespace quill {

// glibc lets its trim threshold follow the largest block freed (up to 64 MiB), after which a
// thread's arena keeps whatever it freed below that: after each search of the history's
// helper threads a few MiB stayed resident. A fixed threshold gives freed memory back.
void return_freed_memory();

}  // namespace quill
