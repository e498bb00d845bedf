#include "shell/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.hpp"
#include "platform/append_file.hpp"
#include "platform/process_paths.hpp"
#include "shell/updater/archive.hpp"

namespace torvane::shell::updater {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::strerror(e); }

std::string not_writable(const fs::path& folder, int e) {
  return "Cannot install the update: the folder " + folder.string() + " is not writable (" + errno_text(e) +
         "). This copy of Torvane Workbench seems to be managed by a package manager; update it through your "
         "package manager instead.";
}

bool is_permission_error(int e) { return e == EACCES || e == EPERM || e == EROFS; }

// The path part of an address, without query or fragment.
std::string_view address_path(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

Result<fs::path> running_program_file() {
  // The AppImage runtime names the image file it runs from.
  if (const char* image = std::getenv("APPIMAGE"); image && *image == '/') {
    std::error_code ec;
    if (fs::is_regular_file(image, ec)) return fs::path(image);
  }
  auto exe = platform::current_executable();
  if (!exe) return err("Cannot find the running program's file");
  return *exe;
}

Status check_install_folder(const fs::path& program) {
  fs::path folder = program.parent_path();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) return err(not_writable(folder, errno));
  return {};
}

Status replace_program(const fs::path& program, std::string_view content) {
  struct stat old {};
  if (::stat(program.c_str(), &old) != 0)
    return err("Cannot install the update: " + program.string() + ": " + errno_text(errno));
  fs::path folder = program.parent_path();
  std::string temp = (folder / ("." + program.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (is_permission_error(e)) return err(not_writable(folder, e));
    return err("Cannot install the update: cannot create a file in " + folder.string() + ": " + errno_text(e));
  }
  auto fail = [&](const std::string& what) -> Status {
    int e = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return err("Cannot install the update: " + what + ": " + errno_text(e));
  };
  if (Status st = platform::write_all(fd, content); !st) {
    ::close(fd);
    ::unlink(temp.c_str());
    return err("Cannot install the update: writing " + temp + ": " + st.error());
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return fail("setting the program's mode");
  if (::fsync(fd) != 0) return fail("flushing the new program to disk");
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return err("Cannot install the update: closing " + temp + ": " + errno_text(errno));
  }
  if (::rename(temp.c_str(), program.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return err("Cannot install the update: replacing " + program.string() + ": " + errno_text(e));
  }
  // The rename itself reaches the disk with the folder.
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

Status install_update(const fs::path& program, std::string_view download_url, std::string_view file) {
  if (Status st = check_install_folder(program); !st) return st;
  if (text::ends_with(address_path(download_url), ".tar.gz")) {
    auto executable = executable_from_tar_gz(file, program.filename().string());
    if (!executable) return err("Cannot install the update: " + executable.error());
    return replace_program(program, *executable);
  }
  return replace_program(program, file);
}

}  // namespace torvane::shell::updater
