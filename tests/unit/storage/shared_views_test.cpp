/*
 * Checks the read-only views of the shared events, findings and credentials files. Each test
 * writes one file in the store's root, reads it and compares the value or the start of the error
 * text. A missing file gives an empty value, while unreadable or malformed content gives an error.
 */
#include <gtest/gtest.h>

#include "storage/shared_views.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::storage {
namespace {
using testing::StoreTest;
using testing::write_file;
namespace fs = std::filesystem;

using SharedViews = StoreTest;

TEST_F(SharedViews, Events) {
  EXPECT_EQ(read_shared_events(std::nullopt).value(), json::array());
  // Blank and non-JSON lines are skipped, padding and CRLF are accepted, and the last line counts
  // without a newline.
  write_file(root_ / "events.jsonl", "{\"a\":1}\r\n\n   {\"a\":2}  \nplain text\n{\"a\":3}");
  EXPECT_EQ(read_shared_events(std::nullopt).value(), json::parse(R"([{"a":1},{"a":2},{"a":3}])"));
  // The limit keeps the latest events in file order: 2 of 3 gives the second and third.
  EXPECT_EQ(read_shared_events(5).value().size(), 3u);
  EXPECT_EQ(read_shared_events(2).value(), json::parse(R"([{"a":2},{"a":3}])"));
  EXPECT_EQ(read_shared_events(0).value(), json::array());
  write_file(root_ / "events.jsonl", "\xff\n");
  auto bad = read_shared_events(std::nullopt);
  ASSERT_FALSE(bad.ok());
  // rfind at position 0 tests for a prefix, leaving the rest of the message free.
  EXPECT_EQ(bad.error().rfind("Failed to read events: ", 0), 0u);
}

TEST_F(SharedViews, Findings) {
  EXPECT_EQ(read_shared_findings().value(), json::array());
  write_file(root_ / "findings.json", " 42 ");
  EXPECT_EQ(read_shared_findings().value(), json(42));
  write_file(root_ / "findings.json", "[1,{\"b\":2}]");
  EXPECT_EQ(read_shared_findings().value(), json::parse("[1,{\"b\":2}]"));
  write_file(root_ / "findings.json", "[1] x");
  EXPECT_EQ(read_shared_findings().error().rfind("Invalid findings JSON: ", 0), 0u);
  fs::remove(root_ / "findings.json");
  // A folder in the file's place exists but cannot be read, so it is not treated as missing.
  fs::create_directories(root_ / "findings.json");
  EXPECT_EQ(read_shared_findings().error().rfind("Failed to read findings: ", 0), 0u);
}

TEST_F(SharedViews, CredentialPreviewsNeverShowMoreThanFourBytesPerEnd) {
  EXPECT_EQ(read_shared_credentials().value(), json::object());
  // Nested and numeric values are left out. "multi" has 13 bytes, and four bytes are exactly two
  // "é".
  write_file(root_ / "credentials.json",
             R"({"empty":"","eight":"12345678","twelve":"abcdefghijkl","nine":"123456789",)"
             R"("nested":{"k":"v"},"number":5,"multi":"éé12345éé"})");
  const json expected = json::parse(R"({
    "empty":{"configured":false,"preview":""},
    "eight":{"configured":true,"preview":"********"},
    "twelve":{"configured":true,"preview":"abcd...ijkl"},
    "nine":{"configured":true,"preview":"1234...6789"},
    "multi":{"configured":true,"preview":"éé...éé"}})");
  EXPECT_EQ(read_shared_credentials().value(), expected);
  // An "é" split by either 4-byte cut is left out.
  write_file(root_ / "credentials.json", R"({"k":"abcé0123456é123"})");
  EXPECT_EQ(read_shared_credentials().value()["k"]["preview"], "abc...123");
  // Valid JSON that is no object gives an empty result, not an error.
  write_file(root_ / "credentials.json", "[1]");
  EXPECT_EQ(read_shared_credentials().value(), json::object());
  write_file(root_ / "credentials.json", "{");
  EXPECT_EQ(read_shared_credentials().error().rfind("Invalid credentials JSON: ", 0), 0u);
}

}  // namespace
}  // namespace torvane::storage
