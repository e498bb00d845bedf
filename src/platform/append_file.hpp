#pragma once
// Appending to a file that other writers (other threads, the daemon) append to
// as well: the file is opened with O_APPEND and every piece of data goes out in
// one write, so two writers' lines never interleave within a line.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::platform {

// Writes all of data to the descriptor, going on after short writes and
// interruptions; the error is the system's text.
Status write_all(int fd, std::string_view data);

class AppendFile {
 public:
  // Opens an existing file for appending; never creates it. The error is the
  // system's text.
  static Result<AppendFile> open_existing(const std::filesystem::path& path);

  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Writes all of data at the end of the file; the error is the system's text.
  Status append(std::string_view data);

 private:
  explicit AppendFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace torvane::platform
