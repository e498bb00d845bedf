#pragma once
// What the daemon and the Browser Web server have in common as children of
// this program: their log files, how they are started and stopped, and the
// texts that describe them.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"
#include "platform/file_handle.hpp"

namespace torvane::daemon {

// The error texts of one kind of sidecar start; each gets the OS error text.
struct SidecarStartTexts {
  const char* open_log;   // "Failed to create daemon log file: "
  const char* clone_log;  // "Failed to clone log handle: "
  const char* spawn;      // "Failed to spawn Torvane daemon sidecar: "
};

// Two descriptors of one log file opened for appending: the child's standard
// output and standard error. Closed when this goes away.
class SidecarLog {
 public:
  int out() const { return out_.fd(); }
  int err() const { return err_.fd(); }

 private:
  friend Result<SidecarLog> open_sidecar_log(const std::filesystem::path&, const SidecarStartTexts&);
  platform::FileHandle out_;
  platform::FileHandle err_;
};

// Opens (creating when missing) the log file for appending, and a second
// handle to it.
Result<SidecarLog> open_sidecar_log(const std::filesystem::path& log_file, const SidecarStartTexts& texts);

struct SidecarLaunch {
  std::filesystem::path node;
  std::filesystem::path script;
  std::optional<std::filesystem::path> cwd;  // nothing: the program's own working folder
  std::vector<std::pair<std::string, std::string>> env;
};

// Starts node with the script as its one argument, standard input from the
// null device and both output streams going to the log. Our copies of the log
// handles are closed once the child has started.
Result<std::unique_ptr<process::Child>> launch_sidecar(const SidecarLaunch& launch, SidecarLog log,
                                                       const SidecarStartTexts& texts);

// Records a freshly started child in a slot whose lock the caller holds. A
// child still recorded there (a start that never became ready) is ended and
// reaped first, so no child of ours is ever left running without a record.
void record_child(std::unique_ptr<process::Child>& slot, std::unique_ptr<process::Child> fresh);

// Ends a recorded child: kill, poll every 100 ms, and after 2 s kill again
// and wait. Errors are ignored; the handle is closed afterwards.
void terminate_child(process::Child& child);

// "exit code: N" (hexadecimal with "0x" when the highest bit is set), or
// "signal: N" for a child ended by a signal.
std::string exit_status_text(const process::ExitStatus& status);

// The last n lines of a log file joined with "\n" (a missing log is empty).
std::string last_log_lines(const std::filesystem::path& log_file, std::size_t n = 5);

// The early-exit error of a recorded child that has ended, or nothing while
// it runs (or its state cannot be read).
std::optional<std::string> early_exit_text(process::Child& child, std::string_view what,
                                           const std::filesystem::path& log_file);

// A path between double quotes with backslashes, quotes and control
// characters escaped, as the log lines show paths.
std::string debug_quoted(const std::filesystem::path& p);

}  // namespace torvane::daemon
