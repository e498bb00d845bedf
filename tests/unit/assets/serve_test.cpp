// The serving rule over the fixture site.
#include <gtest/gtest.h>

#include "shell/assets.hpp"
#include "table_check.hpp"

namespace torvane::shell {
namespace {

// The served path is also the key under which the expected bytes are looked up in the fixture
// folder.
struct ServeCase {
  std::string request;
  std::string served;
  std::string mime_type;
};

// The rows cover an exact path, a name completed with ".html", a folder completed with
// "/index.html", and last the application page. A query or fragment is ignored and a missing
// leading slash is tolerated: "/download?from=tray" and "download" both give "/download.html". A
// missing script also gets the application page, with type text/html.
TEST(ServeAsset, FollowsTheLookupOrder) {
  const std::vector<ServeCase> cases{
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/download.html", "/download.html", "text/html"},
      {"/download", "/download.html", "text/html"},
      {"/privacy/en", "/privacy/en/index.html", "text/html"},
      {"/privacy/en/", "/privacy/en/index.html", "text/html"},
      {"/privacy/en/index.html", "/privacy/en/index.html", "text/html"},
      // No "/privacy/index.html" in the fixture: the application page answers.
      {"/privacy", "/index.html", "text/html"},
      {"/unknown/spa/route", "/index.html", "text/html"},
      {"/projects/42/sessions", "/index.html", "text/html"},
      {"/assets/main.js", "/assets/main.js", "text/javascript"},
      {"/assets/logo.svg", "/assets/logo.svg", "image/svg+xml"},
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/LICENSE", "/LICENSE", "text/plain"},
      {"/assets/blob", "/assets/blob", "application/octet-stream"},
      {"/assets/empty.txt", "/assets/empty.txt", "text/plain"},
      {"/download?from=tray", "/download.html", "text/html"},
      {"/privacy/en#top", "/privacy/en/index.html", "text/html"},
      {"/?x=1", "/index.html", "text/html"},
      {"download", "/download.html", "text/html"},
  };
  const auto site = testing::read_site(std::filesystem::path(TORVANE_SOURCE_DIR) / "tests/fixtures/site");
  for (const auto& c : cases) {
    SCOPED_TRACE("request \"" + c.request + "\"");
    const auto served = serve_asset(embedded_assets(), c.request);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->path, c.served);
    EXPECT_EQ(served->mime_type, c.mime_type);
    // The bytes are compared with the file on disk, so a wrong entry or a faulty decompression
    // cannot pass.
    EXPECT_EQ(served->bytes, site.at(c.served));
  }
}

TEST(ServeAsset, TableWithoutIndexPageAnswersOnlyItsOwnFiles) {
  // A one-entry table needs no search: every hash lands in slot 0.
  const EmbeddedAsset* download = embedded_assets().find("/download.html");
  // The entry is borrowed from the embedded table and used as an array of one, so it must exist
  // before the small table is built.
  ASSERT_NE(download, nullptr);
  const Displacement none{0, 0};
  // The table only points at its displacement, so none has to live as long as the table does. It
  // has no script hashes, hence the null pointer with count 0.
  const EmbeddedAssetTable only_download{download, 1, 0, &none, 1, nullptr, 0};
  ASSERT_TRUE(serve_asset(only_download, "/download").has_value());
  // The fallback is itself a lookup of "/index.html", which this table lacks, so the answer is
  // nothing and not the one file it has.
  EXPECT_FALSE(serve_asset(only_download, "/").has_value());
  EXPECT_FALSE(serve_asset(only_download, "/unknown/route").has_value());

  // With no entries there is no slot to look in; each request has to end in nothing.
  const EmbeddedAssetTable empty{};
  EXPECT_FALSE(serve_asset(empty, "/").has_value());
  EXPECT_FALSE(serve_asset(empty, "/download").has_value());
}

}  // namespace
}  // namespace torvane::shell
