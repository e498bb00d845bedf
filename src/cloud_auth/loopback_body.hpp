#pragma once
// The JSON body a page may post to the loopback receiver's "/ok".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::cloud_auth {

// Every member optional; a member given as null counts as absent.
struct Body {
  std::optional<std::string> access_token;   // "accessToken"
  std::optional<std::string> refresh_token;  // "refreshToken"
  std::optional<std::uint64_t> expires_in;   // "expiresIn"
  std::optional<std::string> error;          // "error"
};

// Reads an object (unknown members ignored) or an array of the four values in
// field order. Fails on text that is not one JSON value followed only by white
// space, on a known member of another type, and on a known member given twice.
Result<Body> read_body(std::string_view bytes);

}  // namespace torvane::cloud_auth
