/*
 * Turns an identifier into a repeatable key; nothing is stored.
 */
#include "device_identity/device_keys.hpp"

#include "base/crypto.hpp"
#include "base/text.hpp"

namespace torvane::device_identity {

std::string derive_device_key(std::string_view tag, std::string_view input) {
  std::string data(tag);
  // The separator keeps "ab" with "c" distinct from "a" with "bc".
  data.push_back('\0');
  data += text::unicode_lower(text::trim(input));
  auto digest = crypto::sha256(data);
  return crypto::hex_lower(digest.data(), digest.size());
}

}  // namespace torvane::device_identity
