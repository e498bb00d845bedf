#pragma once
// Memory that the C library's allocator holds free.

namespace torvane::platform {

// Gives the pages that the allocator holds free back to the system. Freed
// blocks stay in the process's heaps for reuse, and only a free stretch at the
// very top of a heap is ever given back by itself: the free places a large
// reply (megabytes of text, copied on its way) leaves between blocks still in
// use would stay resident for good. Takes a few milliseconds on a large heap.
void release_freed_memory();

}  // namespace torvane::platform
