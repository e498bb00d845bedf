#pragma once
// Child processes: start one with its own arguments, environment, working
// folder and standard streams, ask whether it has ended, end it, wait for it;
// or run a short command and collect what it printed.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace torvane::process {

// How a child ended: an exit code, or (on POSIX) the signal that ended it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
  bool success() const { return code && *code == 0; }
};

// Where a standard stream of the child goes.
struct Stream {
  enum class Kind { Inherit, Null, Fd, Collect };
  Kind kind = Kind::Inherit;
  int fd = -1;  // Kind::Fd: duplicated into the child; the caller keeps ownership
  static Stream inherit() { return {}; }
  static Stream null() { return {Kind::Null, -1}; }
  static Stream to_fd(int fd) { return {Kind::Fd, fd}; }
  static Stream collect() { return {Kind::Collect, -1}; }
};

struct SpawnOptions {
  std::filesystem::path program;  // a name without "/" is searched in PATH
  std::vector<std::string> args;  // not counting the program itself
  std::optional<std::filesystem::path> cwd;
  // Set on top of the inherited environment (same name replaces).
  std::vector<std::pair<std::string, std::string>> env;
  Stream stdin_stream = Stream::inherit();
  Stream stdout_stream = Stream::inherit();
  Stream stderr_stream = Stream::inherit();
};

// A started child. Destroying the handle closes our ends of its pipes; it does
// not end the process.
class Child {
 public:
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Without waiting: the exit status once the child has ended, nothing while
  // it runs, or an error when its state cannot be read.
  Result<std::optional<ExitStatus>> try_wait();
  // Forced termination (SIGKILL here). Fails once the child has been reaped.
  Status kill();
  // Waits for the end without a time limit.
  Result<ExitStatus> wait();

  // Pipe ends of collected streams (-1 when not collected).
  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }

 private:
  friend Result<std::unique_ptr<Child>> spawn(const SpawnOptions& options);
  Child(pid_t pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}

  std::mutex mutex_;
  pid_t pid_;
  int out_fd_;
  int err_fd_;
  std::optional<ExitStatus> status_;  // set once reaped
};

// Starts the child. The error text is the operating system's, for example
// "No such file or directory (os error 2)".
Result<std::unique_ptr<Child>> spawn(const SpawnOptions& options);

struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs a command with standard input from the null device, collects its
// standard output and error and waits for it to end.
Result<Output> run_collect(const std::filesystem::path& program, const std::vector<std::string>& args);

// The operating system's text for an error number, "{text} (os error {n})".
std::string os_error_text(int errnum);

}  // namespace torvane::process
