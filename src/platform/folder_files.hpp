#pragma once
// Reading a folder and its files the cheap way: entries with the type the
// listing reports, files opened relative to an open folder, each read whole
// into a buffer the caller keeps, and the identity of a file (device, inode,
// size, modification and change times) that says whether it changed since.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_handle.hpp"

namespace torvane::platform {

// What a file or folder looked like when it was last looked at. Two equal
// stamps mean the same content, unless the entry changed so soon after the
// first look that its times could not move (see changed_recently).
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::uint64_t links = 0;  // hard links to it: a file with more is changed through names elsewhere too
  bool operator==(const FileStamp&) const = default;
};

// Whether a stamp's times lie less than two seconds before now (or after it):
// a change that follows within the clock's granularity leaves the times as
// they are, so such a stamp cannot vouch for the content. Git's index treats
// racy timestamps the same way.
bool changed_recently(const FileStamp& stamp, std::int64_t now_ns);

// The file system's clock, in nanoseconds since the epoch.
std::int64_t wall_clock_ns();

// The stamp of a path, links followed; nothing when it cannot be read.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

// How a listing names an entry's type. Link stands for any entry whose type
// must be asked for by following it (links, and file systems that report no
// type); it can change without the folder changing.
enum class EntryType { Folder, File, Link, Other };

// What an entry is once links are followed; Other when it cannot be read.
EntryType resolved_type(const std::filesystem::path& path);

// Hands every entry of the folder ("." and ".." left out) to visit in the
// order the system lists them. False when the folder could not be opened or
// the listing broke off (the entries seen until then were handed over).
bool list_folder(const std::filesystem::path& folder,
                 const std::function<void(std::string_view name, EntryType type)>& visit);

// The same for a folder opened before (by open_folder or open_folder_beneath):
// it lists that folder, whatever its path leads to now.
bool list_folder(const FileHandle& folder,
                 const std::function<void(std::string_view name, EntryType type)>& visit);

// An open folder whose files are looked at by name.
class OpenFolder {
 public:
  explicit OpenFolder(const std::filesystem::path& folder);
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  bool is_open() const { return fd_ >= 0; }

  // The stamp of a file in the folder, links followed.
  std::optional<FileStamp> stamp_of(const char* name) const;

  enum class Read { Whole, Partial, Failed };
  // Reads a regular file of the folder through buffer, handing take each
  // piece as it comes, until the end or until take returns false, and sets
  // the file's stamp as of the opening. The open never waits: what is not a
  // regular file (a pipe, a device) is not read and counts as Failed, as does
  // a file that cannot be opened. Partial: a read failed after the pieces
  // handed over.
  Read read_file(const char* name, std::span<char> buffer, FileStamp& stamp,
                 const std::function<bool(std::string_view)>& take) const;

 private:
  int fd_ = -1;
};

}  // namespace torvane::platform
