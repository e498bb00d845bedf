#pragma once
// The two device keys: SHA-256 over a fixed tag, one zero byte and a
// normalised input, as 64 lower-case hexadecimal digits.
#include <string>
#include <string_view>

namespace torvane::device_identity {

// Fixed for good: changing either changes every key computed with it.
inline constexpr std::string_view hardware_key_tag = "torvane-device-hw-v1";
inline constexpr std::string_view install_key_tag = "torvane-device-install-v1";

// The input is trimmed of white space and lower-cased first, so that the same
// identifier written differently gives the same key.
std::string derive_device_key(std::string_view tag, std::string_view input);

}  // namespace torvane::device_identity
