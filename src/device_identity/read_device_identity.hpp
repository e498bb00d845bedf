#pragma once
// The body of desktop_device_identity: the two device keys.
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "device_identity/device_identity.hpp"

namespace torvane::device_identity {

using MachineGuidQuery = std::function<std::optional<std::string>()>;

// The hardware key from the machine identifier and the install key from the
// install secret of the storage root. Without a machine identifier it logs a
// warning and fails with "device_identity_unavailable", touching nothing
// else. Other errors: ensure_storage_dir's text, "Failed to store the device
// identity: {}". Blocks on file input and output.
Result<DeviceIdentity> read_device_identity(const MachineGuidQuery& query);
Result<DeviceIdentity> read_device_identity();

}  // namespace torvane::device_identity
