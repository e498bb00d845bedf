// Appends that fail part-way while another process appends to the same file.
#include "platform/append_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform_fixture.hpp"

namespace torvane::platform::testing {
namespace {

using Append = TempFolderTest;

enum ChildExit { kAppendFailed = 1, kAppended, kNoTracing };

// Appends data to the file in a child process that stops itself for the
// caller to trace it; writes past limit bytes fail there (after a short write
// up to the limit).
pid_t traced_append(const fs::path& file, const std::string& data, rlim_t limit) {
  pid_t child = ::fork();
  if (child != 0) return child;
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kNoTracing);
  ::raise(SIGSTOP);
  auto out = AppendFile::open_existing(file);
  FileSizeLimit size_limit(limit);
  ::_exit(out && out->append(data) ? kAppended : kAppendFailed);
}

// Another writer's line lands between the two writes of an append that fails
// part-way: the test traces the appending process and writes the line right
// after that process's first write returns.
TEST_F(Append, AFailedAppendKeepsALineAnotherWriterAppendedMeanwhile) {
  const fs::path file = tmp_ / "session.jsonl";
  const std::string header = "{\"type\":\"session\"}\n";
  const std::string other_line = "{\"type\":\"message\",\"from\":\"the other writer\"}\n";
  write_file(file, header);
  const pid_t child = traced_append(file, std::string(1000, 'x') + "\n", header.size() + 100);
  ASSERT_GT(child, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoTracing) GTEST_SKIP() << "tracing a child is not allowed here";
  ASSERT_TRUE(WIFSTOPPED(status));
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);

  long syscall_entered = -1;
  int writes_returned = 0;
  int signal_to_pass = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass);
    signal_to_pass = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal_to_pass = WSTOPSIG(status);  // a signal for the child (SIGXFSZ, which it ignores)
      continue;
    }
    struct __ptrace_syscall_info info {};
    ASSERT_GT(::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info), 0);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) syscall_entered = static_cast<long>(info.entry.nr);
    if (info.op == PTRACE_SYSCALL_INFO_EXIT && syscall_entered == SYS_write && ++writes_returned == 1) {
      // The append's first write has returned short: the other writer's turn.
      int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, other_line.data(), other_line.size()), static_cast<ssize_t>(other_line.size()));
      ::close(fd);
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kAppendFailed);
  EXPECT_EQ(writes_returned, 2);
  // The append's bytes stay: they are followed by the other writer's line.
  EXPECT_EQ(read_file(file), header + std::string(100, 'x') + other_line);
}

TEST_F(Append, AFailedAppendThatIsTheFilesEndIsCutOff) {
  const fs::path file = tmp_ / "session.jsonl";
  write_file(file, "header\nhalf a line");
  auto out = AppendFile::open_existing(file);
  ASSERT_TRUE(out) << out.error();
  {
    FileSizeLimit limit(fs::file_size(file) + 100);
    ASSERT_FALSE(out->append(std::string(1000, 'x') + "\n"));
  }
  EXPECT_EQ(read_file(file), "header\nhalf a line");
  ASSERT_TRUE(out->append("next\n"));
  EXPECT_EQ(read_file(file), "header\nhalf a line\nnext\n");
}

}  // namespace
}  // namespace torvane::platform::testing
