#pragma once
// Looking at and reading files without following symbolic links, with the
// cases a caller needs to tell apart (missing, a link, too large) kept apart.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace torvane::platform {

struct EntryInfo {
  bool is_symlink = false;
  std::uint64_t size = 0;  // of the entry itself (a link's own size for a link)
};

// The entry at path, not following a link there; nothing when no entry of
// that name exists; otherwise the system's error text.
Result<std::optional<EntryInfo>> inspect_without_following(const std::filesystem::path& path);

struct ReadFailure {
  enum class Step { Open, Read } step;
  std::string text;  // the system's error text
};

// Reads at most max_bytes bytes from the start of the file. A symbolic link at
// path is refused at opening, and opening never waits (a named pipe reads as
// empty rather than blocking).
std::optional<ReadFailure> read_file_prefix_without_following(const std::filesystem::path& path, std::size_t max_bytes,
                                                              std::string& out);

// The whole file, or nothing when it does not exist; otherwise the system's
// error text. Follows links like any ordinary read.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

}  // namespace torvane::platform
