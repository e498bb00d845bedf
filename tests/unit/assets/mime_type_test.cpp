/*
 * Runs mime_type_for over a table of paths and contents and compares the type it answers. The rows
 * show the precedence: a known extension decides alone, and the content is looked at only when the
 * name gives no answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/assets.hpp"

namespace torvane::shell {
namespace {

struct MimeCase {
  std::string path;
  std::string content;
  std::string expected;
};

TEST(MimeType, ByExtensionThenByContent) {
  // The explicit length 10 keeps the two zero bytes at the end; built from the pointer alone, the
  // string would stop at 8 bytes.
  const std::string binary("\x89PNG\r\n\x1a\n\0\0", 10);
  // The extension wins even against the content: "/notes.txt" with PNG bytes stays text/plain.
  // Without a known extension, valid text and empty content give text/plain, while control bytes
  // or broken UTF-8 give application/octet-stream.
  const std::vector<MimeCase> cases{
      {"/index.html", "", "text/html"},
      {"/a/b.js", "", "text/javascript"},
      {"/a/b.mjs", "", "text/javascript"},
      {"/MAIN.JS", "", "text/javascript"},
      {"/s.css", "", "text/css"},
      {"/i.svg", "", "image/svg+xml"},
      {"/i.png", "not really", "image/png"},
      {"/i.webp", "", "image/webp"},
      {"/f.woff", "", "font/woff"},
      {"/f.woff2", "", "font/woff2"},
      {"/f.ttf", "", "font/ttf"},
      {"/d.json", "", "application/json"},
      {"/README.md", "", "text/markdown"},
      {"/notes.txt", binary, "text/plain"},
      {"/favicon.ico", "", "image/x-icon"},
      {"/LICENSE", "MIT License\n\nCopyright …\n", "text/plain"},
      {"/LICENSE", binary, "application/octet-stream"},
      {"/LICENSE", "", "text/plain"},
      {"/data", "caf\xc3", "application/octet-stream"},  // cut UTF-8 sequence
      {"/data", "a\x01z", "application/octet-stream"},
      {"/v1.2/data", "plain words\ttab\r\n", "text/plain"},  // dot in a folder, not the name
      {"/.hidden", "text", "text/plain"},
      {"/archive.unknownext", binary, "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mime_type_for(c.path, c.content), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace torvane::shell
