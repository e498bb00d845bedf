// The table generated from the project's frontend/ folder.
#include "table_check.hpp"

namespace torvane::shell {
namespace {

TEST(FrontendTable, HoldsEveryFileOfTheFrontEndFolder) {
  testing::expect_table_holds_site(embedded_assets(), std::filesystem::path(TORVANE_SOURCE_DIR) / "frontend");
}

TEST(FrontendTable, ServesTheApplicationPageForUnknownRoutes) {
  if (embedded_assets().find("/index.html") == nullptr) GTEST_SKIP() << "frontend/ has no index.html yet";
  const auto served = serve_asset(embedded_assets(), "/unknown/spa/route");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->path, "/index.html");
  EXPECT_EQ(served->mime_type, "text/html");
}

}  // namespace
}  // namespace torvane::shell
