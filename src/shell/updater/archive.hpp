#pragma once
// Reading the program out of a .tar.gz release archive.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::shell::updater {

// The bytes of the archive's executable: the regular file named like the
// running program (in any folder of the archive), else the archive's only
// regular file with an executable mode.
Result<std::string> executable_from_tar_gz(std::string_view archive, std::string_view program_name);

}  // namespace torvane::shell::updater
