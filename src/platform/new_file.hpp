#pragma once
// Creating a file that must be new: it is made by this call or not at all, so
// nothing can be written through a link or into another writer's file.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace torvane::platform {

// Creates the file exclusively (an entry of that name, a symbolic link too,
// is an error; rw-rw-rw- narrowed by the umask) and writes all of bytes. A
// write that fails removes the file again, so no partial content is left.
// The error is the system's text.
Status create_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace torvane::platform
