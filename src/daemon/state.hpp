#pragma once
// Managed state shared by the daemon commands, the start-up task and the exit
// handling; every field has a lock of its own.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace torvane::daemon {

class ChildProcess;  // a sidecar child that this program started

struct DaemonState {
  std::mutex url_mutex;
  std::string url = "http://127.0.0.1:54321";

  std::mutex token_mutex;
  std::optional<std::string> token;

  std::mutex child_mutex;
  std::shared_ptr<ChildProcess> child;

  std::mutex web_child_mutex;
  std::shared_ptr<ChildProcess> web_child;

  std::mutex managed_mutex;
  bool is_managed_sidecar = false;
};

}  // namespace torvane::daemon
