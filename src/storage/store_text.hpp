#pragma once
// Small text operations that the session readers share.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::storage {




// Project name of a session whose working folder has no last component.
std::string default_project_name();

std::string read_error_message(std::string_view error);
std::string session_header_error(std::string_view parse_error);

// The final name of a path once trailing separators (and "." steps) are
// ignored; nothing for an empty path, a bare root or a path ending in "..".
std::optional<std::string> last_path_component(std::string_view path);

// The last component of a working folder, or the default project name.
std::string project_name_of(std::string_view cwd);

}  // namespace torvane::storage
