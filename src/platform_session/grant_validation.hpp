#pragma once
// The checks a platform grant must pass before it is stored or handed back.
#include <string_view>

#include "base/result.hpp"
#include "base/time.hpp"
#include "platform_session/grant.hpp"

namespace torvane::platform_session {

// The four lower-case letters the platform puts in front of its session
// tokens (the build setting TORVANE_PLATFORM_TOKEN_PREFIX).
std::string_view platform_token_prefix();

// Success, or the fixed text of the first rule that fails, in this order:
// "Invalid platform account identity", "Invalid platform session token",
// "Invalid platform proxy URL", "Invalid platform session expiry",
// "Platform session is already expired", "Invalid platform model list",
// "Invalid platform entitlements". No text names the failing value.
Status validate_platform_grant(const StoredPlatformGrant& grant,
                               timeutil::Clock::time_point now = timeutil::Clock::now());

}  // namespace torvane::platform_session
