#pragma once
// Appending to a file that other writers (other threads, the daemon) append to
// as well: the file is opened with O_APPEND and every piece of data goes out in
// one write, so two writers' lines never interleave within a line.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "platform/file_handle.hpp"

namespace torvane::platform {

// Writes all of data to the descriptor, going on after short writes and
// interruptions; the error is the system's text.
Status write_all(int fd, std::string_view data);

class AppendFile {
 public:
  // Opens an existing file for appending; never creates it, and never
  // follows a symbolic link in its last component. The error is the system's
  // text.
  static Result<AppendFile> open_existing(const std::filesystem::path& path);

  // Writes all of data at the end of the file, after a line feed when the
  // file's last line has none. A failed or short write is undone: the bytes
  // it wrote are cut off while nothing follows them (a line that another
  // writer appended meanwhile stays, and so do they). The error is the
  // system's text.
  Status append(std::string_view data);

 private:
  explicit AppendFile(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
};

}  // namespace torvane::platform
