#pragma once
// Special files for tests of readers that meet them where a regular file
// belongs: named pipes (a plain open waits for a writer for ever) and links
// to /dev/zero (endless bytes), and a way to tell a call that answers from
// one that waits on such a pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

namespace torvane::test_support {

inline bool make_fifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  return ::mkfifo(path.c_str(), 0600) == 0;
}

inline void link_to_endless_bytes(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::create_symlink("/dev/zero", path);
}

// Runs call on another thread and hands back its result. A call that has not
// answered after a generous while is taken to wait on one of the pipes: each
// is then opened for writing and closed again, until the call ends, and the
// result is nothing.
template <class Call>
auto answer_of(Call call, const std::vector<std::filesystem::path>& pipes) -> std::optional<decltype(call())> {
  auto future = std::async(std::launch::async, call);
  if (future.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return future.get();
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    for (const auto& pipe : pipes) {
      int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  (void)future.get();
  return std::nullopt;
}

}  // namespace torvane::test_support
