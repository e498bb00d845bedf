#pragma once
// Putting a verified update in place of the running program.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/mount_table.hpp"

namespace torvane::shell::updater {

// The file that an update replaces: the AppImage when the program runs from
// one (its executable lies inside APPDIR, and APPDIR is where that image is
// mounted), else the running executable. An APPIMAGE inherited from another
// program's image does not count, nor does one beside an APPDIR that is a
// folder extracted from an image. The mounts are read from mount_table, in
// the form of /proc/self/mountinfo.
Result<std::filesystem::path> running_program_file(const std::filesystem::path& mount_table = platform::kOwnMountTable);

// Whether the program's folder takes a new file; the error tells the user to
// update through the package manager that installed it.
Status check_install_folder(const std::filesystem::path& program);

// Installs the downloaded file: the program itself, or, when the download's
// address ends in ".tar.gz", an archive holding it. The new file is written
// beside the program with the program's mode, flushed to disk and renamed over
// it in one step, so that an interrupted install leaves the old program whole.
Status install_update(const std::filesystem::path& program, std::string_view download_url, std::string_view file);

// The replacement step on its own.
Status replace_program(const std::filesystem::path& program, std::string_view content);

}  // namespace torvane::shell::updater
