#include "platform/freed_memory.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

using namespace torvane;

namespace {

std::size_t resident_bytes() {
  std::size_t pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

// Freed blocks between blocks still in use stay resident until they are given
// back: the allocator only ever returns the top of a heap by itself.
TEST(FreedMemory, FreeBlocksBetweenBlocksInUseGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps heaps of its own";
#endif
  constexpr std::size_t kMiB = 1024 * 1024;
  constexpr std::size_t kBlock = 64 * 1024;  // small enough to come from the heap, not a mapping of its own
  constexpr std::size_t kBlocks = 1024;
  std::vector<char*> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
    std::memset(blocks.back(), 1, kBlock);
  }
  // Every sixteenth block stays, so no freed stretch is at a heap's top.
  for (std::size_t i = 0; i < kBlocks; ++i) {
    if (i % 16 == 15) continue;
    std::free(blocks[i]);
    blocks[i] = nullptr;
  }
  const std::size_t before = resident_bytes();
  platform::release_freed_memory();
  const std::size_t after = resident_bytes();
  for (char* block : blocks) std::free(block);
  EXPECT_GE(before, after + 32 * kMiB) << "resident before " << before / kMiB << " MiB, after " << after / kMiB
                                         << " MiB";
}
