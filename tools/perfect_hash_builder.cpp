#include "tools/perfect_hash_builder.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

namespace torvane::tools {

namespace {

constexpr int kKeyAttempts = 64;

// The i-th candidate key: a fixed sequence, so the output never changes
// between builds of the same files.
std::uint64_t candidate_key(int attempt) {
  std::uint64_t x = 0x5eed0f7a55e75ULL + static_cast<std::uint64_t>(attempt) * 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Places every bucket, largest first, at the first displacement pair whose
// slots are all free; empty when some bucket fits nowhere under this key.
std::optional<PerfectHashIndex> try_key(std::uint64_t key, const std::vector<std::string>& paths) {
  const std::size_t n = paths.size();
  const std::size_t bucket_count = (n + kPathsPerBucket - 1) / kPathsPerBucket;
  std::vector<std::uint64_t> hashes(n);
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = shell::asset_hash(key, paths[i]);
    buckets[shell::asset_bucket(hashes[i], bucket_count)].push_back(i);
  }
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHashIndex index{key, std::vector<shell::Displacement>(bucket_count, {0, 0}),
                         std::vector<std::size_t>(n, 0)};
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> slots;
  for (std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        for (std::size_t i : members) {
          const std::size_t s = shell::asset_displaced_slot(hashes[i], {d1, d2}, n);
          if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) break;
          slots.push_back(s);
        }
        if (slots.size() != members.size()) continue;
        for (std::size_t k = 0; k < members.size(); ++k) {
          taken[slots[k]] = true;
          index.slot_of[members[k]] = slots[k];
        }
        index.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return index;
}

}  // namespace

Result<PerfectHashIndex> build_perfect_hash(const std::vector<std::string>& paths) {
  if (std::set<std::string>(paths.begin(), paths.end()).size() != paths.size()) {
    return err("duplicate path in the file table");
  }
  if (paths.empty()) return PerfectHashIndex{candidate_key(0), {}, {}};
  for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
    if (auto index = try_key(candidate_key(attempt), paths)) return std::move(*index);
  }
  return err("no perfect hash found for " + std::to_string(paths.size()) + " paths");
}

}  // namespace torvane::tools
