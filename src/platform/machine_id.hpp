#pragma once
// The identifier the system keeps for this machine: the first non-empty
// /etc/machine-id or /var/lib/dbus/machine-id, trimmed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvane::platform {

// The files read, in order.
const std::vector<std::filesystem::path>& machine_id_files();

// The first of the files that can be read and holds more than white space,
// trimmed; nothing when none does.
std::optional<std::string> read_machine_id(const std::vector<std::filesystem::path>& files = machine_id_files());

}  // namespace torvane::platform
