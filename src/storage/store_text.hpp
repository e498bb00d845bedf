#pragma once
// Small text operations that the session readers share.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::storage {

// Whether the text is valid UTF-8, as text::is_valid_utf8 says, but quick on
// long runs of ASCII: those are passed over eight bytes at a time and only
// the runs between them are checked byte by byte. A valid sequence never
// holds an ASCII byte, so each such run is valid on its own exactly when the
// whole text is.
bool valid_utf8_text(std::string_view text);

// A copy without Unicode white space at either end.
std::string trimmed_text(std::string_view text);

// A file-system name as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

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
