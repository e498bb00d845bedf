#pragma once
// Managed state shared by the daemon commands, the start-up task and the exit
// handling; every field has a lock of its own. Where two locks are held
// together the order is url -> token -> is_managed_sidecar, and
// daemon_child -> is_managed_sidecar; start_mutex comes before all of them.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/process.hpp"

namespace torvane::daemon {

inline constexpr const char* kDefaultDaemonUrl = "http://127.0.0.1:54321";

struct DaemonState {
  std::mutex url_mutex;
  std::string url = kDefaultDaemonUrl;

  std::mutex token_mutex;
  std::optional<std::string> token;

  // Daemon child that this program started.
  std::mutex daemon_child_mutex;
  std::unique_ptr<process::Child> daemon_child;

  // Browser Web child that this program started.
  std::mutex web_child_mutex;
  std::unique_ptr<process::Child> web_child;

  std::mutex managed_mutex;
  bool is_managed_sidecar = false;

  // Held for a whole daemon start, so that two starts (the start-up task and
  // the start_daemon command) never both launch a child.
  std::mutex start_mutex;
};

}  // namespace torvane::daemon
