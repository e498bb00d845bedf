/*
 * Spawns a program and leaves the waiting to a detached thread, so the caller learns only whether
 * the start worked.
 */
#include "platform/start_detached.hpp"

#include <thread>

#include "base/process.hpp"

namespace torvane::platform {

Status start_detached(const std::string& program, const std::vector<std::string>& args) {
  process::SpawnOptions options;
  options.program = program;
  options.args = args;
  options.stdin_stream = process::Stream::null();
  auto child = process::spawn(options);
  if (!child) return err(child.error());
  // The closure owns the child, which therefore outlives this call.
  std::thread([owned = std::move(child.value())]() mutable { (void)owned->wait(); }).detach();
  return {};
}

}  // namespace torvane::platform
