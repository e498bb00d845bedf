#pragma once
// The machine's hardware identifier behind the hardware key.
#include <optional>
#include <string>
#include <string_view>

namespace torvane::device_identity {

// The system's machine identifier (/etc/machine-id, else
// /var/lib/dbus/machine-id); nothing when neither can be read.
std::optional<std::string> query_machine_guid();

// The identifier in the output of Windows' `reg query ... /v MachineGuid`:
// the rest of the first line whose first two tokens are "MachineGuid" and
// "REG_SZ", joined by single blanks, when not empty. For identifiers carried
// over from that system's tools.
std::optional<std::string> parse_reg_machine_guid(std::string_view output);

}  // namespace torvane::device_identity
