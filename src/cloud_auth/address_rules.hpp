#pragma once
// The pure rules about the addresses a sign-in meets: the login address the
// page passes, the gateway's origin, the loopback result pages, the desktop
// callbacks with their one-time code, and how an address may appear in a
// diagnostic. No state, no I/O; callable from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"
#include "cloud_auth/sso_tokens.hpp"

namespace torvane::cloud_auth {

inline constexpr std::string_view kRouteRefusedText = "Login URL must be the gateway /auth/sso/login route over HTTPS";
inline constexpr std::string_view kExchangeFailedText = "Desktop SSO exchange failed";
inline constexpr std::string_view kNoAccessTokenText = "Gateway did not return an access token";

// "127.0.0.1", "localhost" or "[::1]", as the parser writes hosts.
bool is_loopback_host(std::string_view serialized_host);

// https on any host, or http on a loopback host, with the path exactly
// "/auth/sso/login". The parsed address comes back whole.
Result<base::Url> validate_login_url(std::string_view text);

// "scheme://host[:port]" of the login address, without credentials or a
// trailing slash.
Result<std::string> gateway_origin(const base::Url& login);

// http on a loopback host and `port`, path "/ok" or "/fail".
bool is_loopback_result_url(const base::Url& url, std::uint16_t port);

// What a loopback result address reports: the tokens of "/ok", the error of
// "/fail" (or the default failure text).
Result<SsoTokens> tokens_from_callback_url(const base::Url& url);

// The desktop deep link (torvane://auth-callback), or one of the two
// desktop-callback paths on http(s) carrying a code.
bool is_auth_callback_url(const base::Url& url);

// The value of the first `torvane_auth_code` query pair, when not empty.
std::optional<std::string> find_auth_code(const base::Url& url);

// The address as a diagnostic may show it: anything that carries a token or a
// code, and every loopback address, loses its query and fragment.
std::string redact_url_for_log(const base::Url& url);

}  // namespace torvane::cloud_auth
