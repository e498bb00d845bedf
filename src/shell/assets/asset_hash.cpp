// The one hash of the embedded file table. The generator places every entry
// with these functions and the lookup finds it with the same ones.
#include "shell/assets.hpp"

namespace torvane::shell {

namespace {

// The splitmix64 finaliser: a cheap bijection with full avalanche.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Little-endian by construction, so a table built on one machine reads the
// same on any other.
std::uint64_t load_le(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return w;
}

}  // namespace

std::uint64_t asset_hash(std::uint64_t key, std::string_view path) {
  std::uint64_t h = key ^ (path.size() * 0x9e3779b97f4a7c15ULL);
  std::size_t i = 0;
  for (; i + 8 <= path.size(); i += 8) h = mix(h ^ load_le(path.data() + i, 8));
  return mix(h ^ load_le(path.data() + i, path.size() - i) ^ 0xff51afd7ed558ccdULL);
}

std::size_t asset_bucket(std::uint64_t hash, std::size_t bucket_count) {
  return static_cast<std::size_t>((hash >> 32) % bucket_count);
}

std::size_t asset_displaced_slot(std::uint64_t hash, Displacement d, std::size_t count) {
  const std::uint64_t f1 = static_cast<std::uint32_t>(hash);
  const std::uint64_t f2 = static_cast<std::uint32_t>(mix(hash));
  return static_cast<std::size_t>((f1 * d.d1 + f2 + d.d2) % count);
}

std::size_t asset_slot(std::uint64_t hash, const Displacement* disps, std::size_t disp_count,
                       std::size_t count) {
  return asset_displaced_slot(hash, disps[asset_bucket(hash, disp_count)], count);
}

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
  if (count == 0 || displacement_count == 0) return nullptr;
  const EmbeddedAsset& e = entries[asset_slot(asset_hash(hash_key, path), displacements,
                                              displacement_count, count)];
  return e.path == path ? &e : nullptr;
}

}  // namespace torvane::shell
