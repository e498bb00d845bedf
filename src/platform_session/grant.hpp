#pragma once
// The platform grant that the page hands over and gets back: the record, its
// readers (from a parsed JSON value, or from a file's text) and its writer.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::platform_session {

struct StoredPlatformGrant {
  std::string tenant_id;       // "tenantId"
  std::string user_id;         // "userId"
  std::string token;           // "token"
  std::string expires_at;      // "expiresAt"
  std::string proxy_base_url;  // "proxyBaseUrl"
  std::vector<json> models;    // "models": entries kept as they came
  json platform;               // "platform": any JSON value, kept as it came

  bool operator==(const StoredPlatformGrant&) const = default;
};

// Reads the grant from an object with the seven keys (unknown keys ignored) or
// from an array of the seven values in field order. Errors are the JSON
// reader's texts: "missing field `token`", "invalid type: integer `5`,
// expected a string", "invalid type: null, expected struct StoredPlatformGrant".
Result<StoredPlatformGrant> grant_from_json(const json& value);

// Reads the grant from JSON text: like grant_from_json, and also refuses a
// record key given twice ("duplicate field `token`") and anything but white
// space after the value. Errors name the line and column and never quote the
// text (a file's text may hold the token).
Result<StoredPlatformGrant> grant_from_text(std::string_view text);

// The seven keys in field order; object members inside `platform` come out in
// ascending key order.
ordered_json grant_to_json(const StoredPlatformGrant& grant);

}  // namespace torvane::platform_session
