/*
 * Answers small questions about paths, from fixed text or from the link procfs keeps to the
 * running program.
 */
#include "platform/process_paths.hpp"

#include <system_error>

namespace torvane::platform {

std::string_view path_list_separator() { return ":"; }

std::string strip_verbatim_prefix(std::string_view text) {
  constexpr std::string_view unc = "\\\\?\\UNC\\";
  constexpr std::string_view verbatim = "\\\\?\\";
  // The longer prefix is tested first because the shorter one matches it too:
  // "\\?\UNC\server\share" would otherwise become "UNC\server\share".
  if (text.substr(0, unc.size()) == unc) return "\\\\" + std::string(text.substr(unc.size()));
  if (text.substr(0, verbatim.size()) == verbatim) return std::string(text.substr(verbatim.size()));
  return std::string(text);
}

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

std::string_view bundled_node_file_name() { return "node"; }

}  // namespace torvane::platform
