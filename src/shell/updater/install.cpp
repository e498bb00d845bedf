#include "shell/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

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

bool lies_inside(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
    if (part->empty()) continue;  // the trailing "" of a folder written with a final "/"
    if (f == file.end() || *f != *part) return false;
  }
  return f != file.end();
}

// The AppImage runtime mounts the image with FUSE, names the mount point in
// APPDIR and the image file in APPIMAGE, and every process started from it
// inherits both; the launcher of a folder extracted from an image sets APPDIR
// to that folder as well, beside whatever APPIMAGE it inherited. The image is
// this program's only when the running executable lies inside APPDIR and
// APPDIR is the mount point of that very image.
//
// Which image a mount comes from: libfuse gives a mount the type "fuse." and
// the name the file system runs under, and the runtime runs it under the
// image file, so the image's mount has the type "fuse.<image file name>"
// ("fuse.MyApp.AppImage"). That is the mark checked here. The mount's source
// is a name the runtime may choose, and the mount point (".mount_" and the
// first letters of the name, under TMPDIR) carries only part of the name and
// moves with TMPDIR, so neither is relied on. A mount without the mark is
// not taken for the image: the install then meets the executable inside a
// read-only mount and refuses, writing nothing anywhere else. Two images of
// the same file name cannot be told apart by their mounts.
bool is_mount_of(const fs::path& mount_point, const fs::path& image, const fs::path& mount_table) {
  auto type = platform::mount_type_at(mount_point, mount_table);
  return type && *type == "fuse." + image.filename().string();
}

std::optional<fs::path> own_appimage(const fs::path& executable, const fs::path& mount_table) {
  const char* image = std::getenv("APPIMAGE");
  const char* mount = std::getenv("APPDIR");
  if (!image || *image != '/' || !mount || *mount != '/') return std::nullopt;
  std::error_code ec;
  fs::path mount_path = fs::canonical(mount, ec);
  if (ec) return std::nullopt;
  fs::path exe_path = fs::canonical(executable, ec);
  if (ec || !lies_inside(exe_path, mount_path)) return std::nullopt;
  if (!fs::is_regular_file(image, ec)) return std::nullopt;
  if (!is_mount_of(mount_path, image, mount_table)) return std::nullopt;
  return fs::path(image);
}

// The hidden file an install writes beside the program before renaming it
// over the program: ".NAME.update-" and six characters of mkostemp's.
std::string temp_prefix(const fs::path& program) { return "." + program.filename().string() + ".update-"; }

// Files of installs that did not finish (the process ended between writing
// and renaming) would stay beside the program for good.
void remove_unfinished_installs(const fs::path& program) {
  std::error_code ec;
  const std::string prefix = temp_prefix(program);
  for (fs::directory_iterator it(program.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() == fs::file_type::regular) fs::remove(it->path(), type_ec);
  }
}

}  // namespace

Result<fs::path> running_program_file(const fs::path& mount_table) {
  auto exe = platform::current_executable();
  if (!exe) return err("Cannot find the running program's file");
  if (auto image = own_appimage(*exe, mount_table)) return *image;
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
  remove_unfinished_installs(program);
  std::string temp = (folder / (temp_prefix(program) + "XXXXXX")).string();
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
