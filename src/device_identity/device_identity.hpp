#pragma once
// The two keys that identify this machine and this installation to the page.
#include <string>

#include "base/json.hpp"

namespace torvane::device_identity {

struct DeviceIdentity {
  std::string hardware_key;  // "hardwareKey": 64 lower-case hex digits
  std::string install_key;   // "installKey": 64 lower-case hex digits

  ordered_json to_json() const {
    ordered_json out = ordered_json::object();
    out["hardwareKey"] = hardware_key;
    out["installKey"] = install_key;
    return out;
  }
};

}  // namespace torvane::device_identity
