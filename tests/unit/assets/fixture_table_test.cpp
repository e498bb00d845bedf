// The table embedded from tests/fixtures/site.
#include "table_check.hpp"

namespace torvane::shell {
namespace {

const std::filesystem::path kSite = std::filesystem::path(TORVANE_SOURCE_DIR) / "tests/fixtures/site";

TEST(FixtureTable, HoldsEveryFileCompressedAndNothingElse) {
  testing::expect_table_holds_site(embedded_assets(), kSite);
}

// The hashes come in path order, so lazy.js stands before main.js. The count is asserted first
// because indexing past the end of script_hashes would read foreign memory.
TEST(FixtureTable, ScriptHashesFollowPathOrder) {
  const auto& t = embedded_assets();
  ASSERT_EQ(t.script_hash_count, 2u);
  EXPECT_EQ(t.script_hashes[0], testing::expected_csp_hash(testing::read_site(kSite).at("/assets/lazy.js")));
  EXPECT_EQ(t.script_hashes[1], testing::expected_csp_hash(testing::read_site(kSite).at("/assets/main.js")));
}

// The page's opening tag would be readable in the stored bytes if the file had been embedded as it
// is. The bytes carry their own size, so the string is built from pointer and length.
TEST(FixtureTable, CompressedBytesAreBrotliNotCopies) {
  const EmbeddedAsset* index = embedded_assets().find("/index.html");
  ASSERT_NE(index, nullptr);
  const std::string raw(reinterpret_cast<const char*>(index->data), index->size);
  EXPECT_EQ(raw.find("<!doctype html>"), std::string::npos);
}

TEST(Decompress, RejectsCorruptAndTruncatedStreams) {
  const EmbeddedAsset* real = embedded_assets().find("/privacy/en/index.html");
  ASSERT_NE(real, nullptr);
  std::vector<std::uint8_t> bytes(real->data, real->data + real->size);

  EmbeddedAsset truncated = *real;
  truncated.size = real->size / 2;
  EXPECT_FALSE(decompress(truncated).has_value());

  // Here the stream itself is intact and only the declared length is off by one. Both directions
  // are tried, since output that is too long and output that is too short are separate ways to
  // fail.
  EmbeddedAsset wrong_size = *real;
  wrong_size.original_size = real->original_size - 1;
  EXPECT_FALSE(decompress(wrong_size).has_value());
  wrong_size.original_size = real->original_size + 1;
  EXPECT_FALSE(decompress(wrong_size).has_value());

  std::vector<std::uint8_t> garbage(64, 0xff);
  EmbeddedAsset corrupt{"/x", garbage.data(), garbage.size(), 10};
  EXPECT_FALSE(decompress(corrupt).has_value());
}

}  // namespace
}  // namespace torvane::shell
