// The table generated from the project's frontend/ folder.
#include "table_check.hpp"

namespace torvane::shell {
namespace {

// The two vendor libraries do not come from frontend/ but from the build's list of extra files.
// They are checked by name first, because an empty list would otherwise only shrink the expected
// set.
TEST(FrontendTable, HoldsEveryFileOfTheFrontEndFolderAndTheLibrariesCopiedAtBuildTime) {
  const auto libraries = testing::read_extra_files(TORVANE_FRONTEND_EXTRA_FILES);
  EXPECT_TRUE(libraries.contains("/vendor/marked.esm.js"));
  EXPECT_TRUE(libraries.contains("/vendor/purify.es.js"));
  testing::expect_table_holds_site(embedded_assets(), std::filesystem::path(TORVANE_SOURCE_DIR) / "frontend",
                                   libraries);
}

TEST(FrontendTable, ServesTheApplicationPageForUnknownRoutes) {
  // Without an index page there is nothing to fall back to, so the test skips instead of failing.
  if (embedded_assets().find("/index.html") == nullptr) GTEST_SKIP() << "frontend/ has no index.html yet";
  const auto served = serve_asset(embedded_assets(), "/unknown/spa/route");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->path, "/index.html");
  EXPECT_EQ(served->mime_type, "text/html");
}

}  // namespace
}  // namespace torvane::shell
