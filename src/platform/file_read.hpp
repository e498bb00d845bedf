#pragma once
// Opening and reading files that may be anything: a file, a link, a named pipe,
// a device. Readers open only regular files, and opening never waits (a named
// pipe with no writer would hold a plain open for ever); the cases a caller
// needs to tell apart (missing, a link, too large) are kept apart.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/file_handle.hpp"

namespace torvane::platform {

struct EntryInfo {
  bool is_symlink = false;
  std::uint64_t size = 0;  // of the entry itself (a link's own size for a link)
};

// The entry at path, not following a link there; nothing when no entry of
// that name exists; otherwise the system's error text.
Result<std::optional<EntryInfo>> inspect_without_following(const std::filesystem::path& path);

// The error text of an entry that is neither a regular file nor a folder (a
// folder reads as the system's "Is a directory").
inline constexpr const char* kNotARegularFile = "Not a regular file";

// Whether a symbolic link as the path's last component is followed.
enum class LastLink { Follow, Refuse };

// Opens a regular file for reading. Nothing when no entry of that name
// exists; an entry of another kind is an error, found without waiting and
// without reading from it. A refused link is the system's error. Relative
// paths are taken in the folder of folder_fd when one is given.
Result<std::optional<FileHandle>> open_regular_file_if_exists(const std::filesystem::path& path,
                                                              LastLink last_link = LastLink::Follow,
                                                              int folder_fd = -1);

// The same with a missing file as the system's error.
Result<FileHandle> open_regular_file(const std::filesystem::path& path, LastLink last_link = LastLink::Follow);

// Opens a regular file that lies inside the folder. relative is walked
// beneath the open folder, so that no step can leave it, not even one that
// another writer swaps for a link meanwhile: links are followed while they
// stay inside, and a path that leads out (an absolute path or link, ".." past
// the folder, a link into /proc) reads as missing, as does one that cannot be
// resolved.
Result<std::optional<FileHandle>> open_regular_file_inside(const std::filesystem::path& folder,
                                                           const std::filesystem::path& relative);

// Opens a folder (links followed) to find entries in, not to read them. The
// error is the system's text.
Result<FileHandle> open_folder(const std::filesystem::path& folder);

// Opens the folder that relative names beneath root under the same rule as
// open_regular_file_inside; a path that leads out is the system's error.
Result<FileHandle> open_folder_beneath(const FileHandle& root, const std::filesystem::path& relative);

// Appends up to max_bytes more bytes from the file's current position; fewer
// only at the end of the file. The error is the system's text.
Status read_at_most(const FileHandle& file, std::size_t max_bytes, std::string& out);

struct ReadFailure {
  enum class Step { Open, Read } step;
  std::string text;  // the system's error text, or kNotARegularFile
};

// Reads at most max_bytes bytes from the start of a regular file. A symbolic
// link at path is refused at opening.
std::optional<ReadFailure> read_file_prefix_without_following(const std::filesystem::path& path, std::size_t max_bytes,
                                                              std::string& out);

// The whole of a regular file, or nothing when it does not exist; otherwise
// the system's error text (or kNotARegularFile). Follows links like any
// ordinary read.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

}  // namespace torvane::platform
