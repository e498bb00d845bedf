#include <array>

#include "shell/assets.hpp"

namespace torvane::shell {

namespace {

constexpr std::string_view kIndex = "/index.html";

// The path part of a request: no query or fragment, always rooted.
std::string request_path(std::string_view raw) {
  raw = raw.substr(0, raw.find_first_of("?#"));
  if (raw.empty() || raw == "/") return std::string(kIndex);
  if (raw.front() != '/') return "/" + std::string(raw);
  return std::string(raw);
}

}  // namespace

std::optional<ServedAsset> serve_asset(const EmbeddedAssetTable& table, std::string_view raw) {
  const std::string path = request_path(raw);
  // A folder named with its trailing slash ("/privacy/") gets its index page,
  // not "/privacy//index.html".
  const std::string folder_index = path.back() == '/' ? path + "index.html" : path + std::string(kIndex);
  const std::array<std::string, 4> candidates{path, path + ".html", folder_index,
                                              std::string(kIndex)};
  for (const std::string& candidate : candidates) {
    const EmbeddedAsset* asset = table.find(candidate);
    if (asset == nullptr) continue;
    std::optional<std::string> bytes = decompress(*asset);
    if (!bytes) return std::nullopt;
    ServedAsset served{std::string(asset->path), std::move(*bytes), {}};
    served.mime_type = mime_type_for(served.path, served.bytes);
    return served;
  }
  return std::nullopt;
}

}  // namespace torvane::shell
