#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "base/process.hpp"
#include "daemon/sidecar_child.hpp"
#include "unit/daemon/sandbox.hpp"

namespace torvane::daemon {
namespace {

using testing::Sandbox;
namespace fs = std::filesystem;

TEST(LastLogLines, LastFiveInFileOrder) {
  Sandbox box;
  struct Case {
    std::string content;
    std::string expected;
  } cases[] = {
      {"1\n2\n3\n4\n5\n6\n7\n", "3\n4\n5\n6\n7"},
      {"a\r\nb\r\n", "a\nb"},
      {"only", "only"},
      {"x\n\ny\n", "x\n\ny"},
      {"", ""},
      {"bad \xff\n", ""},  // not UTF-8: read as empty
  };
  for (const auto& c : cases) {
    fs::path log = Sandbox::write_file(box.path() / "log", c.content);
    EXPECT_EQ(last_log_lines(log), c.expected) << c.content;
  }
  EXPECT_EQ(last_log_lines(box.path() / "missing"), "");
}

TEST(ExitStatusText, CodeInDecimalOrHex) {
  EXPECT_EQ(exit_status_text({1, std::nullopt}), "exit code: 1");
  EXPECT_EQ(exit_status_text({0, std::nullopt}), "exit code: 0");
  EXPECT_EQ(exit_status_text({static_cast<int>(0xC0000005u), std::nullopt}), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text({std::nullopt, 9}), "signal: 9");
}

TEST(DebugQuoted, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(debug_quoted("/usr/bin/node"), "\"/usr/bin/node\"");
  EXPECT_EQ(debug_quoted("C:\\a \"b\"\n"), "\"C:\\\\a \\\"b\\\"\\n\"");
  EXPECT_EQ(debug_quoted(std::string("x\x01y")), "\"x\\u{1}y\"");
}

TEST(TerminateChild, EndsAndReapsAChildThatIgnoresNothing) {
  auto child = process::spawn({"sleep", {"30"}, {}, {}, process::Stream::null()});
  ASSERT_TRUE(child) << child.error();
  auto start = std::chrono::steady_clock::now();
  terminate_child(**child);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  auto state = (*child)->try_wait();
  ASSERT_TRUE(state);
  ASSERT_TRUE(state->has_value());
  EXPECT_EQ((*state)->signal, SIGKILL);
  // Killing again fails harmlessly once reaped.
  EXPECT_FALSE((*child)->kill());
}

TEST(RecordChild, EndsTheChildItReplaces) {
  std::unique_ptr<process::Child> slot;
  auto first = process::spawn({"sleep", {"30"}, {}, {}, process::Stream::null()});
  auto second = process::spawn({"sleep", {"30"}, {}, {}, process::Stream::null()});
  ASSERT_TRUE(first && second);
  pid_t first_pid = (*first)->pid();
  record_child(slot, std::move(*first));
  record_child(slot, std::move(*second));
  EXPECT_NE(slot->pid(), first_pid);
  EXPECT_NE(::kill(first_pid, 0), 0);  // reaped: no such process any more
  terminate_child(*slot);
}

TEST(Process, SpawnSetsEnvironmentWorkingFolderAndStreams) {
  Sandbox box;
  process::SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "pwd; echo \"$TV_A\"; readlink /proc/self/fd/0; echo err >&2; exit 3"};
  options.cwd = box.path();
  options.env = {{"TV_A", "value"}};
  options.stdin_stream = process::Stream::null();
  options.stdout_stream = process::Stream::collect();
  options.stderr_stream = process::Stream::collect();
  auto run = process::run_collect("/bin/sh", {"-c", "echo hi; echo oops >&2; exit 2"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "hi\n");
  EXPECT_EQ(run->err, "oops\n");
  EXPECT_EQ(run->status.code, 2);
  EXPECT_FALSE(run->status.success());

  auto child = process::spawn(options);
  ASSERT_TRUE(child) << child.error();
  auto status = (*child)->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 3);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read((*child)->stdout_fd(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(out, fs::canonical(box.path()).string() + "\nvalue\n/dev/null\n");
}

TEST(Process, MissingProgramIsAnOsError) {
  auto child = process::spawn({"/nonexistent/program", {}, {}, {}});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
  auto run = process::run_collect("cmd", {"/C", "where node"});
  EXPECT_FALSE(run);
}

}  // namespace
}  // namespace torvane::daemon
