#pragma once
// desktop_sso_login: single sign-on in a sign-in window of its own. The page
// passes the gateway's login address; the result comes from whichever channel
// delivers first: the loopback receiver, the window's address, a code
// exchange, or the end of the window.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "cloud_auth/sso_tokens.hpp"
#include "shell/app.hpp"

namespace torvane::cloud_auth {

inline constexpr std::chrono::seconds kSignInTimeLimit{600};

// The sign-in from start to end. Blocks the calling thread until the result,
// so it runs on a thread that may wait (the run time's blocking pool). Gives
// the tokens, nothing when the window ended without a result, or an error text.
Result<std::optional<SsoTokens>> sign_in(shell::App& app, std::string_view login_url,
                                         std::chrono::milliseconds time_limit = kSignInTimeLimit);

// The command's reply: the tokens as an object, or null.
Result<ordered_json> desktop_sso_login(shell::App& app, std::string_view login_url);

}  // namespace torvane::cloud_auth
