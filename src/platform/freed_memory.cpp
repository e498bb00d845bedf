/*
 * Trims the allocator's heaps, keeping no padding at the top.
 */
#include "platform/freed_memory.hpp"

#include <malloc.h>

namespace torvane::platform {

void release_freed_memory() { malloc_trim(0); }

}  // namespace torvane::platform
