#pragma once
// What a finished sign-in hands back to the page.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace torvane::cloud_auth {

struct SsoTokens {
  std::string access_token;                  // "accessToken", always
  std::optional<std::string> refresh_token;  // "refreshToken", left out when the gateway gave none
  std::optional<std::uint64_t> expires_in;   // "expiresIn", left out when the gateway gave none
};

// Keys in field order; absent optional fields are left out, not null.
inline ordered_json to_json(const SsoTokens& tokens) {
  ordered_json out = ordered_json::object();
  out["accessToken"] = tokens.access_token;
  if (tokens.refresh_token) out["refreshToken"] = *tokens.refresh_token;
  if (tokens.expires_in) out["expiresIn"] = *tokens.expires_in;
  return out;
}

// The command's reply: the record, or null when the sign-in window ended
// without a result.
inline ordered_json to_reply(const std::optional<SsoTokens>& tokens) {
  return tokens ? to_json(*tokens) : ordered_json(nullptr);
}

}  // namespace torvane::cloud_auth
