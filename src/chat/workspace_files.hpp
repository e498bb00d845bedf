#pragma once
// Reading the files that the workspace description quotes. A working folder
// may come from anywhere (a cloned repository), so its files are read with
// care: only regular files, never waiting on a named pipe or a device, and
// only as many bytes as the description can show.
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace torvane::chat {

struct TextLimits {
  std::size_t max_bytes;
  std::size_t max_lines = std::numeric_limits<std::size_t>::max();
};

// Room to read beyond a byte limit, so that an excerpt can tell a longer file
// (more than limit bytes once a character cut at the end is dropped).
constexpr std::size_t past_limit(std::size_t limit) { return limit + 4; }

// The start of a file of the folder as text: at most limits.max_bytes bytes,
// and nothing past the line feed that ends line limits.max_lines. Nothing when
// the file is missing, leads out of the folder (links followed), is not a
// regular file, cannot be read, or is not valid UTF-8 (a character cut by the
// limit is dropped, not counted against it).
std::optional<std::string> read_folder_file_start(const std::filesystem::path& folder,
                                                  const std::filesystem::path& relative, const TextLimits& limits);

// The same for any file the path names (links followed, wherever they lead).
std::optional<std::string> read_file_start(const std::filesystem::path& path, const TextLimits& limits);

}  // namespace torvane::chat
