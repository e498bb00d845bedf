#pragma once
// Builds the hash-and-displace index of the embedded file table: one 64-bit
// key, about five paths per displacement pair, every path in its own slot.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/assets.hpp"

namespace torvane::tools {

// Average paths per displacement pair.
inline constexpr std::size_t kPathsPerBucket = 5;

struct PerfectHashIndex {
  std::uint64_t key = 0;
  std::vector<shell::Displacement> displacements;
  std::vector<std::size_t> slot_of;  // slot_of[i] is the slot of paths[i]
};

// Deterministic: the same paths give the same index. Fails on duplicate paths.
Result<PerfectHashIndex> build_perfect_hash(const std::vector<std::string>& paths);

}  // namespace torvane::tools
