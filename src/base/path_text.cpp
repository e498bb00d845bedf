/*
 * Converts native path bytes to display text and trims trailing slashes from folder paths.
 */
#include "base/path_text.hpp"

#include "base/text.hpp"

namespace torvane::text {

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

// "a/app//" gives "a/app", and an empty path stays empty.
std::filesystem::path without_trailing_separators(std::string_view path) {
  std::string trimmed(path);
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return std::filesystem::path(trimmed);
}

}  // namespace torvane::text
