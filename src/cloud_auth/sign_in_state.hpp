#pragma once
// What one sign-in shares between its flow and the tasks and hook that watch
// for its result. Each sign-in has its own, so nothing of an earlier run can
// reach a later one.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "base/url.hpp"
#include "cloud_auth/outcome.hpp"

namespace torvane::cloud_auth {

struct SignInState {
  std::shared_ptr<OutcomeSlot> slot = std::make_shared<OutcomeSlot>();
  // An exchange of a captured code is under way (set by the poller, or right
  // before the hook or the watcher starts one).
  std::atomic<bool> exchange_started{false};
  // The poller's own marks: a desktop callback was seen; it claimed the exchange.
  std::atomic<bool> callback_seen{false};
  std::atomic<bool> exchange_claimed{false};
  // The flow has stopped waiting; a watcher that never saw its window gives up.
  std::atomic<bool> ended{false};

  std::mutex last_seen_mutex;
  std::optional<base::Url> last_seen_url;  // the poller's last successful read

  std::optional<base::Url> last_seen() {
    std::lock_guard lock(last_seen_mutex);
    return last_seen_url;
  }
  void see(const base::Url& url) {
    std::lock_guard lock(last_seen_mutex);
    last_seen_url = url;
  }
};

}  // namespace torvane::cloud_auth
