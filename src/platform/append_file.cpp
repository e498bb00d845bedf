#include "platform/append_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/errno_text.hpp"

namespace torvane::platform {

Result<AppendFile> AppendFile::open_existing(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(errno_text(errno));
  return AppendFile(FileHandle(fd));
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(errno_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status AppendFile::append(std::string_view data) {
  // A regular file takes the whole buffer in one write; the loop only guards
  // against a short write (a full disk), which then reports its error.
  return write_all(file_.fd(), data);
}

}  // namespace torvane::platform
