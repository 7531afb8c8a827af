/*
 * Steers glibc's malloc with two calls whose success is not reported back.
 */
#include "core/memory.h"

#include <malloc.h>

namespace quill {

void return_large_blocks_when_freed() { (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes)); }

void release_free_memory() { (void)malloc_trim(0); }

}  // namespace quill
