#pragma once
// The embedded front end: brotli-compressed files keyed by URL path, with a
// static perfect-hash index built at build time (tools/embed_assets).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::shell {

struct EmbeddedAsset {
  std::string_view path;  // begins with "/"
  const std::uint8_t* data;  // brotli stream
  std::size_t size;
  std::size_t original_size;  // bytes after decompression
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

struct EmbeddedAssetTable {
  // Stored in slot order: entries[asset_slot(...)] is the only candidate for a path.
  const EmbeddedAsset* entries = nullptr;
  std::size_t count = 0;
  std::uint64_t hash_key = 0;
  const Displacement* displacements = nullptr;
  std::size_t displacement_count = 0;
  // "'sha256-…'" for every script file, decompressed content, in path order.
  const std::string_view* script_hashes = nullptr;
  std::size_t script_hash_count = 0;

  // One hash and one comparison.
  const EmbeddedAsset* find(std::string_view path) const;
};

// The table generated from frontend/ at build time.
const EmbeddedAssetTable& embedded_assets();

// Hash shared by the generator and the lookup, so the two cannot drift.
std::uint64_t asset_hash(std::uint64_t key, std::string_view path);
// Bucket of a hash among `bucket_count` displacement pairs.
std::size_t asset_bucket(std::uint64_t hash, std::size_t bucket_count);
// Slot of a hash in a table of `count` entries under one displacement pair.
std::size_t asset_displaced_slot(std::uint64_t hash, Displacement d, std::size_t count);
// asset_displaced_slot with the pair of the hash's own bucket.
std::size_t asset_slot(std::uint64_t hash, const Displacement* disps, std::size_t disp_count,
                       std::size_t count);

struct ServedAsset {
  std::string path;  // the table entry that answered
  std::string bytes;  // decompressed
  std::string mime_type;
};

// The serving rule: the path as is, then with ".html", then with "/index.html",
// then "/index.html" itself; "" and "/" mean "/index.html". A query or fragment
// is dropped first. Empty when the table cannot answer at all.
std::optional<ServedAsset> serve_asset(const EmbeddedAssetTable& table, std::string_view path);

// Empty when the stream is corrupt or does not decode to original_size bytes.
std::optional<std::string> decompress(const EmbeddedAsset& asset);
std::string mime_type_for(std::string_view path, std::string_view content);

}  // namespace torvane::shell
