#pragma once
// Turns a one-time sign-in code into tokens at the gateway, and the tasks
// that run such an exchange for the observers of the sign-in window.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "cloud_auth/outcome.hpp"
#include "cloud_auth/sso_tokens.hpp"
#include "shell/app.hpp"

namespace torvane::cloud_auth {

inline constexpr std::chrono::seconds kExchangeTimeLimit{20};

// POSTs {"client":"desktop","code":…} to `origin` + "/auth/sso/exchange" and
// reads the reply. Blocks for at most `limit`; follows no redirect.
Result<SsoTokens> exchange_auth_code(const std::string& origin, const std::string& code,
                                     std::chrono::milliseconds limit = kExchangeTimeLimit);

// Runs one exchange on the run time's blocking pool and delivers its outcome
// to the sign-in. With a window label (the poller's exchange), the sign-in
// window is destroyed afterwards.
void start_exchange(shell::App& app, std::string origin, std::string code, std::shared_ptr<OutcomeSlot> slot,
                    std::optional<std::string> window_to_close = std::nullopt);

}  // namespace torvane::cloud_auth
