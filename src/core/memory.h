#pragma once

#include <cstddef>

// How the process's memory goes back to the system after a large copy (glibc's allocator).
namespace quill {

// Blocks from this size are mapped on their own and unmapped when freed.
inline constexpr std::size_t kOwnMappingBytes = std::size_t{512} << 10;

// Once at start, before threads: glibc raises its mapping threshold each time such a block is
// freed (up to 32 MiB), so that the next copies of that size come from the heaps, which keep
// their pages after they are freed. A fixed threshold gives every large block back.
void return_large_blocks_when_freed();

// Gives the free pages of every heap back to the system; after work on a large copy.
void release_free_memory();

// A copy this large leaves enough freed memory behind to be worth release_free_memory().
inline constexpr std::size_t kLargeCopyBytes = std::size_t{1} << 20;

}  // namespace quill
