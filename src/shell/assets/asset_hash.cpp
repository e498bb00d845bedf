// The one hash of the embedded file table. The generator places every entry
// with these functions and the lookup finds it with the same ones.
#include <bit>
#include <cstring>

#include "shell/assets.hpp"

namespace torvane::shell {

namespace {

// Folded 128-bit product: one multiplication that spreads every input bit
// over the whole result.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

// Read as little-endian everywhere, so a table built on one machine reads
// the same on any other.
std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

std::uint64_t load_short(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return w;
}

constexpr std::uint64_t kChunk = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t kFinal = 0xbf58476d1ce4e5b9ULL;

}  // namespace

std::uint64_t asset_hash(std::uint64_t key, std::string_view path) {
  const char* p = path.data();
  const std::size_t n = path.size();
  std::uint64_t h = key ^ fold(n, kFinal);
  if (n < 8) return fold(h ^ load_short(p, n), kChunk);
  for (std::size_t i = 0; i + 8 < n; i += 8) h = fold(h ^ load8(p + i), kChunk);
  // The last eight bytes, overlapping the previous chunk when n is not a multiple of 8.
  return fold(h ^ load8(p + n - 8), kFinal);
}

std::size_t asset_bucket(std::uint64_t hash, std::size_t bucket_count) {
  // Multiply-shift reduction of the upper half: no division.
  return static_cast<std::size_t>(((hash >> 32) * bucket_count) >> 32);
}

std::size_t asset_displaced_slot(std::uint64_t hash, Displacement d, std::size_t count) {
  const auto f1 = static_cast<std::uint32_t>(hash);
  const auto f2 = static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash >> 11);
  return static_cast<std::uint32_t>(f1 * d.d1 + f2 + d.d2) % static_cast<std::uint32_t>(count);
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
