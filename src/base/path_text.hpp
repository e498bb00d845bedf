#pragma once
// Paths as text for the page and for messages.
#include <filesystem>
#include <string>
#include <string_view>

namespace torvane::text {

// The path's bytes as UTF-8, invalid sequences replaced with U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The folder without trailing separators, so that "a/app/" names app in a;
// the root stays "/".
std::filesystem::path without_trailing_separators(std::string_view path);

}  // namespace torvane::text
