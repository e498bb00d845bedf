#include "daemon/discovery.hpp"

#include "daemon/daemon_file.hpp"
#include "daemon/health.hpp"
#include "daemon/loopback_url.hpp"

namespace torvane::daemon {

namespace {

// Stores the adopted address and token and reads the managed flag, holding
// url -> token -> is_managed_sidecar together.
bool adopt(DaemonState& state, const std::string& url, const std::optional<std::string>& token) {
  std::lock_guard url_lock(state.url_mutex);
  state.url = url;
  std::lock_guard token_lock(state.token_mutex);
  state.token = token;
  std::lock_guard managed_lock(state.managed_mutex);
  return state.is_managed_sidecar;
}

}  // namespace

DaemonStatus discover_daemon(DaemonState& state) {
  if (auto payload = load_daemon_file()) {
    std::string candidate = candidate_url(*payload);
    if (auto address = daemon_request_address(candidate)) {
      if (auto health = check_daemon_health(*address)) {
        // The file's token is kept exactly as written here.
        bool managed = adopt(state, candidate, payload->token);
        return DaemonStatus{true, candidate, managed, payload->pid, std::move(*health)};
      }
    }
  }
  if (auto health = check_daemon_health(kDefaultDaemonUrl)) {
    bool managed = adopt(state, kDefaultDaemonUrl, std::nullopt);
    return DaemonStatus{true, kDefaultDaemonUrl, managed, std::nullopt, std::move(*health)};
  }
  std::lock_guard lock(state.url_mutex);
  return DaemonStatus{false, state.url, false, std::nullopt, nullptr};
}

}  // namespace torvane::daemon
