/*
 * Gets the machine identifier either from the platform or by scanning text the caller already
 * holds; the two ways share no state.
 */
#include "device_identity/machine_guid.hpp"

#include "base/text.hpp"
#include "platform/machine_id.hpp"

namespace torvane::device_identity {

std::optional<std::string> query_machine_guid() { return platform::read_machine_id(); }

std::optional<std::string> parse_reg_machine_guid(std::string_view output) {
  std::string decoded = text::utf8_lossy(output);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Text after the last line feed is still examined; the empty rest then ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto tokens = text::split_at_white_space(line);
    if (tokens.size() < 2 || tokens[0] != "MachineGuid" || tokens[1] != "REG_SZ") continue;
    std::string joined;
    // Token 2 starts the value, so "MachineGuid REG_SZ ab   cd" gives "ab cd".
    for (std::size_t i = 2; i < tokens.size(); ++i) joined += (i > 2 ? " " : "") + tokens[i];
    // A matching line without a value does not end the search.
    if (!joined.empty()) return joined;
  }
  return std::nullopt;
}

}  // namespace torvane::device_identity
