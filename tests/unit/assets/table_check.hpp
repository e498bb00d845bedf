/*
 * Compares a table compiled into the program with the files it was made from. read_site and
 * read_extra_files read the sources into maps from URL path to bytes, and expect_table_holds_site
 * merges the two and checks lookup, content and script hashes against them. The sorted order of
 * std::map matters, because the expected hashes are collected while walking it and must match the
 * table's order.
 */
#pragma once
// Checks that an embedded file table holds exactly the files of a folder.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "shell/assets.hpp"

namespace torvane::shell::testing {

// URL path -> file bytes, for every regular file under `root`.
inline std::map<std::string, std::string> read_site(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  // A root that does not exist gives an empty map instead of an exception from the iterator, so it
  // compares like an empty folder.
  if (!std::filesystem::is_directory(root)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    // generic_string writes forward slashes on every platform, which makes the relative path
    // usable as a URL path.
    files["/" + std::filesystem::relative(e.path(), root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Computed independently of the generator, straight with OpenSSL.
inline std::string expected_csp_hash(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(content.data(), content.size(), digest, &len, EVP_sha256(), nullptr);
  // The 32 bytes of SHA-256 become 44 base64 characters and a closing zero byte, so 64 is enough.
  // The returned length leaves out the zero.
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// A hash table without collisions still leads unknown paths to some slot, so find must compare the
// whole path. For "/a.js" the variants include "/a.jsx", "/a.j", "a.js", "/A.JS" and one with a
// zero byte at the end. The path must not be empty.
inline std::vector<std::string> near_misses(const std::string& path) {
  std::string upper = path;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return {path + "x", path.substr(0, path.size() - 1), path + "/", path.substr(1), upper, "/" + path,
          path + std::string(1, '\0')};
}

// Extra files: "<URL path>=<file>" entries separated by "|", as the build passes them.
inline std::map<std::string, std::string> read_extra_files(const std::string& list) {
  std::map<std::string, std::string> files;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('|', start);
    // The last entry has no separator after it; its end becomes the end of the list, and start
    // then passes the size and stops the loop.
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    // The first "=" splits the entry, so the file name may contain more of them but the URL path
    // may not.
    const auto eq = entry.find('=');
    std::ifstream in(entry.substr(eq + 1), std::ios::binary);
    EXPECT_TRUE(in) << entry;
    files[entry.substr(0, eq)] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    start = end + 1;
  }
  return files;
}

// The table holds exactly the files under `root` and the extra files, byte for byte.
inline void expect_table_holds_site(const EmbeddedAssetTable& table, const std::filesystem::path& root,
                                    const std::map<std::string, std::string>& extra = {}) {
  auto files = read_site(root);
  // An extra file may not have the same URL path as a file under root. A failed assertion leaves
  // only this helper, not the calling test.
  for (const auto& [path, bytes] : extra) ASSERT_TRUE(files.emplace(path, bytes).second) << path;
  // Equal counts, together with finding each file below, prove that the table has no entries
  // beyond the expected ones.
  ASSERT_EQ(table.count, files.size());
  // One displacement for each five files, rounded up: 6 files give (6 + 4) / 5 = 2.
  EXPECT_EQ(table.displacement_count, (files.size() + 4) / 5);

  std::vector<std::string> expected_hashes;
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    const EmbeddedAsset* asset = table.find(path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, path);
    EXPECT_EQ(asset->original_size, bytes.size());
    const auto decoded = decompress(*asset);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, bytes);
    for (const auto& miss : near_misses(path)) {
      // A variant can be a real file, or the path itself when it has no lower-case letters to
      // change.
      if (!files.contains(miss)) {
        EXPECT_EQ(table.find(miss), nullptr) << miss;
      }
    }
    if (path.ends_with(".js") || path.ends_with(".mjs")) expected_hashes.push_back(expected_csp_hash(bytes));
  }

  const std::vector<std::string> actual_hashes(table.script_hashes, table.script_hashes + table.script_hash_count);
  EXPECT_EQ(actual_hashes, expected_hashes);
  // 8 characters for the opening quote and "sha256-", 44 for the base64 text and 1 for the closing
  // quote make 53.
  for (const auto& h : actual_hashes) EXPECT_EQ(h.size(), 53u) << h;

  // find takes exact paths only: "/index" must not lead to "/index.html" here, since completing
  // names belongs to serving.
  for (const char* absent : {"", "/", "/nothing-here.html", "/index", "/assets"}) {
    if (!files.contains(absent)) {
      EXPECT_EQ(table.find(absent), nullptr) << absent;
    }
  }
}

}  // namespace torvane::shell::testing
