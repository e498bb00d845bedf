#pragma once
// Path conventions of the operating system that the sidecar supervision needs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::platform {

// Separator of entries in a PATH-like list (":" here, ";" on Windows).
std::string_view path_list_separator();

// Canonical Windows paths may come back in verbatim form; this turns
// "\\?\UNC\server\share" into "\\server\share" and "\\?\C:\x" into "C:\x",
// and leaves every other text as it is. Paths on this system never carry the
// prefixes, but the rule is the same everywhere.
std::string strip_verbatim_prefix(std::string_view path_text);

// The running program's own file, when the system can name it.
std::optional<std::filesystem::path> current_executable();

// File name of the Node.js executable shipped in a "node-runtime" folder
// beside the program ("node" here, "node.exe" on Windows).
std::string_view bundled_node_file_name();

}  // namespace torvane::platform
