/*
 * Chooses the MIME type of a file from its path, and from its bytes only when the path does not
 * settle it. The extension of the last path segment is cut off, lower-cased and compared with a
 * fixed table. If nothing matches, the content decides between plain text and arbitrary binary
 * data.
 */
#include <array>
#include <utility>

#include "base/text.hpp"
#include "shell/assets.hpp"

namespace torvane::shell {

namespace {

// Keys are lower case and have no dot, because extension_of returns them that way; a key written
// otherwise would never match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kByExtension{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"webp", "image/webp"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"xml", "application/xml"},
    {"md", "text/markdown"},
    {"txt", "text/plain"},
    {"pdf", "application/pdf"},
}};

// Lower-cased extension of the last path segment; a leading dot (".hidden")
// names the file rather than starting an extension.
std::string extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // "/a.b/LICENSE" has no dot in its last segment and gives "", while "/app.min.JS" gives "js".
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// Text is valid UTF-8 without control characters other than the usual white space.
bool looks_like_text(std::string_view content) {
  // The bytes are read as unsigned: as negative values, those of multi-byte UTF-8 characters would
  // count as below 0x20.
  for (unsigned char c : content) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
    if (c == 0x7f) return false;
  }
  return text::is_valid_utf8(content);
}

}  // namespace

std::string mime_type_for(std::string_view path, std::string_view content) {
  const std::string ext = extension_of(path);
  for (const auto& [known, type] : kByExtension) {
    if (known == ext) return std::string(type);
  }
  return looks_like_text(content) ? "text/plain" : "application/octet-stream";
}

}  // namespace torvane::shell
