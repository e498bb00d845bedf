/*
 * Starts, records, ends and describes a Node.js child process whose output goes to a log file.
 * open_sidecar_log yields the handles that launch_sidecar consumes, and the child it returns is
 * what record_child stores in a slot. early_exit_text then polls such a child without blocking and
 * quotes the end of the log if it has ended. The start texts passed in prefix each failure, which
 * lets different sidecars share the code.
 */
#include "daemon/sidecar_child.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/text.hpp"
#include "platform/file_read.hpp"

namespace torvane::daemon {

namespace {

using namespace std::chrono_literals;

}  // namespace

Result<SidecarLog> open_sidecar_log(const std::filesystem::path& log_file, const SidecarStartTexts& texts) {
  SidecarLog log;
  auto out = platform::FileHandle::open_for_append(log_file);
  if (!out) return err(texts.open_log + out.error());
  auto second = out->duplicate();
  if (!second) return err(texts.clone_log + second.error());
  log.out_ = std::move(*out);
  log.err_ = std::move(*second);
  return log;
}

Result<std::unique_ptr<process::Child>> launch_sidecar(const SidecarLaunch& launch, SidecarLog log,
                                                       const SidecarStartTexts& texts) {
  process::SpawnOptions options;
  options.program = launch.node;
  options.args = {launch.script.string()};
  options.cwd = launch.cwd;
  options.env = launch.env;
  options.stdin_stream = process::Stream::null();
  options.stdout_stream = process::Stream::to_fd(log.out());
  options.stderr_stream = process::Stream::to_fd(log.err());
  auto child = process::spawn(options);
  if (!child) return err(texts.spawn + child.error());
  return std::move(*child);  // our copies of the log descriptors close here
}

// A child that has already ended is noticed by the first poll, so the 2 s limit is reached only by
// one that outlasts the first kill. The closing wait has no time limit, so a caller holding a lock
// keeps it until the wait returns.
void terminate_child(process::Child& child) {
  (void)child.kill();
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto state = child.try_wait();
    if (!state || state->has_value()) return;
    if (std::chrono::steady_clock::now() - start >= 2s) break;
    std::this_thread::sleep_for(100ms);
  }
  (void)child.kill();
  (void)child.wait();
}

void record_child(std::unique_ptr<process::Child>& slot, std::unique_ptr<process::Child> fresh) {
  // The old child is ended before the slot is overwritten, because the assignment destroys its
  // handle.
  if (slot) terminate_child(*slot);
  slot = std::move(fresh);
}

std::string exit_status_text(const process::ExitStatus& status) {
  if (status.code) {
    auto code = static_cast<std::uint32_t>(*status.code);
    // Codes from 0x80000000 up are shown in hexadecimal: -1 becomes 0xffffffff, while 1 stays
    // decimal.
    if (code & 0x80000000u) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%x", code);
      return std::string("exit code: ") + buf;
    }
    return "exit code: " + std::to_string(code);
  }
  if (status.signal) return "signal: " + std::to_string(*status.signal);
  return "exit code: unknown";
}

std::string last_log_lines(const std::filesystem::path& log_file, std::size_t n) {
  auto read = platform::read_file_if_exists(log_file);
  std::string content = read && *read ? std::move(**read) : std::string();
  // A log that is not UTF-8 text reads as empty.
  if (!text::is_valid_utf8(content)) content.clear();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t nl = content.find('\n', start);
    std::string line = content.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Only a "\r" that precedes a newline is dropped; an unfinished last line keeps its text
    // exactly.
    if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // With 8 lines and n = 5 the join starts at index 3. The comparison keeps the unsigned
  // subtraction from wrapping when there are fewer than n lines.
  std::size_t first = lines.size() > n ? lines.size() - n : 0;
  std::string joined;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

std::optional<std::string> early_exit_text(process::Child& child, std::string_view what,
                                           const std::filesystem::path& log_file) {
  auto state = child.try_wait();
  if (!state || !state->has_value()) return std::nullopt;
  return std::string(what) + " exited prematurely (" + exit_status_text(**state) + "). Log:\n" +
         last_log_lines(log_file);
}

std::string debug_quoted(const std::filesystem::path& p) {
  std::string s = text::utf8_lossy(p.string());
  std::string out = "\"";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace torvane::daemon
