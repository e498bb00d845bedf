#pragma once
// Starting the Node.js fixtures directly from a test (daemons and Browser Web
// servers that this program did not start), and waiting for them.
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/process.hpp"
#include "daemon/daemon_file.hpp"
#include "unit/daemon/sandbox.hpp"

namespace torvane::daemon::testing {

// A fixture process owned by the test; killed when this goes away.
class FixtureProcess {
 public:
  FixtureProcess(const fs::path& script, std::vector<std::pair<std::string, std::string>> env,
                 const fs::path& log_file) {
    process::SpawnOptions options;
    options.program = "node";
    options.args = {script.string()};
    options.env = std::move(env);
    options.stdin_stream = process::Stream::null();
    log_fd_ = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    options.stdout_stream = process::Stream::to_fd(log_fd_);
    options.stderr_stream = process::Stream::to_fd(log_fd_);
    auto child = process::spawn(options);
    if (child) child_ = std::move(*child);
  }
  ~FixtureProcess() {
    if (child_) {
      (void)child_->kill();
      (void)child_->wait();
    }
    if (log_fd_ >= 0) ::close(log_fd_);
  }
  bool started() const { return child_ != nullptr; }
  pid_t pid() const { return child_->pid(); }
  bool running() {
    auto state = child_->try_wait();
    return state && !state->has_value();
  }

 private:
  int log_fd_ = -1;
  std::unique_ptr<process::Child> child_;
};

// Waits until cond() holds, up to the limit.
template <class F>
bool eventually(F cond, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return cond();
}

// Starts a fixture script with the storage root of the sandbox and waits
// until it says that it listens.
inline std::unique_ptr<FixtureProcess> start_fixture(Sandbox& box, const std::string& script,
                                                     std::vector<std::pair<std::string, std::string>> env = {}) {
  env.emplace_back("TORVANE_CODING_AGENT_DIR", box.store.string());
  fs::path log = box.path() / (script + ".log");
  auto fixture = std::make_unique<FixtureProcess>(kFixtures / script, std::move(env), log);
  eventually([&] { return Sandbox::read_file(log).find("listening on") != std::string::npos; });
  return fixture;
}

inline std::unique_ptr<FixtureProcess> start_fixture_daemon(Sandbox& box,
                                                            std::vector<std::pair<std::string, std::string>> env = {}) {
  return start_fixture(box, "daemon-runner.mjs", std::move(env));
}

}  // namespace torvane::daemon::testing
