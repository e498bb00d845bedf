// The index builder on path sets of the size the front end has, and the
// generator program itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "tools/perfect_hash_builder.hpp"

namespace torvane::tools {
namespace {

// Gives n distinct paths in a fixed order: 0, 1 and 2 become "/assets/chunk-0.js",
// "/fonts/face-1.woff2" and "/fonts/face-2.ttf". The number in each name keeps them distinct,
// which the builder demands.
std::vector<std::string> synthetic_paths(std::size_t n) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < n; ++i) {
    paths.push_back(i % 3 == 0 ? "/assets/chunk-" + std::to_string(i) + ".js"
                               : "/fonts/face-" + std::to_string(i) + (i % 2 ? ".woff2" : ".ttf"));
  }
  return paths;
}

TEST(PerfectHashBuilder, PlacesEveryPathInItsOwnSlot) {
  // The sizes 5 and 6 lie on both sides of a full bucket: they need one and two displacements.
  for (std::size_t n : {1u, 2u, 5u, 6u, 100u, 457u, 2000u}) {
    SCOPED_TRACE(n);
    const auto paths = synthetic_paths(n);
    auto index = build_perfect_hash(paths);
    ASSERT_TRUE(index.ok()) << index.error();
    EXPECT_EQ(index->displacements.size(), (n + kPathsPerBucket - 1) / kPathsPerBucket);
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < n; ++i) {
      // The slot is computed again with the shell's own functions, the ones a lookup depends on,
      // so the builder and the reader must agree on key, hash and displacements.
      const std::size_t slot = shell::asset_slot(shell::asset_hash(index->key, paths[i]),
                                                 index->displacements.data(), index->displacements.size(), n);
      EXPECT_EQ(slot, index->slot_of[i]);
      slots.insert(slot);
    }
    // As many different slots as paths means that no two paths share one.
    EXPECT_EQ(slots.size(), n);
  }
  // A literal, (457 + 4) / 5 = 92, so that a changed bucket size shows up here; the check in the
  // loop would simply follow the constant.
  EXPECT_EQ(build_perfect_hash(synthetic_paths(457))->displacements.size(), 92u);
}

TEST(PerfectHashBuilder, IsDeterministicAndRejectsDuplicates) {
  const auto paths = synthetic_paths(300);
  auto a = build_perfect_hash(paths);
  auto b = build_perfect_hash(paths);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->key, b->key);
  EXPECT_EQ(a->slot_of, b->slot_of);

  EXPECT_FALSE(build_perfect_hash({"/a.js", "/b.js", "/a.js"}).ok());
  auto empty = build_perfect_hash({});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->displacements.empty());
}

// Returns the generated source, or "<failed>" when the program exits with an error. The single
// quotes let the paths contain spaces, but not single quotes.
std::string run_generator(const std::filesystem::path& site, const std::filesystem::path& out) {
  const std::string command = std::string(TORVANE_EMBED_ASSETS) + " '" + site.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return "<failed>";
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EmbedAssetsProgram, OutputIsDeterministicAndAMissingFolderGivesAnEmptyTable) {
  // The process id in the name keeps test runs that overlap from sharing a folder.
  const auto dir = std::filesystem::temp_directory_path() / ("embed_assets_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto site = std::filesystem::path(TORVANE_SOURCE_DIR) / "tests/fixtures/site";

  const std::string first = run_generator(site, dir / "a.cpp");
  const std::string second = run_generator(site, dir / "b.cpp");
  // Needed before the comparison: two failed runs would return equal strings.
  EXPECT_NE(first, "<failed>");
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("\"/privacy/en/index.html\""), std::string::npos);

  // A missing folder must count as success, because "<failed>" would not contain the text searched
  // for.
  const std::string empty = run_generator(dir / "no-such-folder", dir / "c.cpp");
  EXPECT_NE(empty.find("nullptr, 0,"), std::string::npos) << empty;
  EXPECT_FALSE(std::filesystem::exists(dir / "c.cpp.tmp"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace torvane::tools
