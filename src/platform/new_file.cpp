#include "platform/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.hpp"
#include "platform/errno_text.hpp"
#include "platform/file_handle.hpp"

namespace torvane::platform {

Status create_new_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(errno_text(errno));
  FileHandle file(fd);
  Status written = write_all(file.fd(), bytes);
  if (written && ::close(file.release()) != 0 && errno != EINTR) written = err(errno_text(errno));
  // The file was made by this call: nobody else has written to it.
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace torvane::platform
