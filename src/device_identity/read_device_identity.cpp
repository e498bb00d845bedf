/*
 * Builds both keys in one pass: machine identifier, storage folder, install secret, then hashing,
 * where a failed step returns before the next begins. The overload without arguments plugs in the
 * system's own query.
 */
#include "device_identity/read_device_identity.hpp"

#include "base/log.hpp"
#include "device_identity/device_keys.hpp"
#include "device_identity/install_secret.hpp"
#include "device_identity/machine_guid.hpp"
#include "storage/storage_root.hpp"

namespace torvane::device_identity {

Result<DeviceIdentity> read_device_identity(const MachineGuidQuery& query) {
  // An empty function object throws std::bad_function_call here.
  auto machine_guid = query();
  if (!machine_guid) {
    log::warn(log::kDeviceIdentity, "Device hardware identifier is unavailable on this platform");
    return err("device_identity_unavailable");
  }
  auto root = storage::ensure_storage_dir();
  if (!root) return err(root.error());
  auto secret = load_or_create_install_secret(*root);
  if (!secret) return err(secret.error());
  // The tags differ, so even equal inputs would give different keys.
  return DeviceIdentity{derive_device_key(hardware_key_tag, *machine_guid),
                        derive_device_key(install_key_tag, *secret)};
}

Result<DeviceIdentity> read_device_identity() { return read_device_identity(query_machine_guid); }

}  // namespace torvane::device_identity
