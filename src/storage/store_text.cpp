#include "storage/store_text.hpp"


namespace torvane::storage {

std::string default_project_name() { return "default"; }

std::string read_error_message(std::string_view error) {
  return "Read error: " + std::string(error);
}

std::string session_header_error(std::string_view parse_error) {
  return "Invalid session header: " + std::string(parse_error);
}

std::optional<std::string> last_path_component(std::string_view path) {
  // Walk the components from the end: empty ones (repeated or trailing
  // separators) and "." steps are no names; ".." means there is none.
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t sep = path.rfind('/', end - 1);
    std::size_t begin = sep == std::string_view::npos ? 0 : sep + 1;
    std::string_view part = path.substr(begin, end - begin);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") return std::string(part);
    if (sep == std::string_view::npos) break;
    end = sep;
  }
  return std::nullopt;
}

std::string project_name_of(std::string_view cwd) {
  if (cwd.empty()) return default_project_name();
  return last_path_component(cwd).value_or(default_project_name());
}

}  // namespace torvane::storage
