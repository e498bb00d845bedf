/*
 * Starts child processes with posix_spawnp, tracks their exit and can gather their output.
 * Spawning first arranges the three standard streams, the folder, the signals and the environment,
 * then hands the read ends of the pipes to a Child. The Child remembers the exit status under its
 * mutex, because the system gives it out only once. run_collect builds on both: it drains the two
 * pipes to their end and only then waits.
 */
#include "base/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace torvane::process {

namespace {

// Exactly one of code and signal is set for a child that has ended: an exit sets the code, a fatal
// signal the signal.
ExitStatus decode_status(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
  return s;
}

// Resetting to -1 makes a second call on the same variable do nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The inherited environment with the overrides applied, as "NAME=value" texts.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  // The map holds the values and order the first appearance of each name, so an override keeps its
  // place: PATH=a, HOME=b with PATH overridden to c gives PATH=c, HOME=b.
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    if (!vars.count(name)) order.push_back(name);
    // An entry without "=" counts as a name with an empty value and is written back as "NAME=".
    vars[name] = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
  }
  for (const auto& [name, value] : overrides) {
    if (!vars.count(name)) order.push_back(name);
    vars[name] = value;
  }
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const auto& name : order) out.push_back(name + "=" + vars[name]);
  return out;
}

// Owns the descriptors and spawn structures that exist only while starting.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  // Also closes the parent's copies of the pipe write ends. While those stay open, a reader would
  // never see the end of the child's output.
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (int* p : {out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  }
};

// Arranges one standard stream; returns an errno value or 0.
int arrange_stream(SpawnSetup& s, const Stream& stream, int target, int* pipe_fds) {
  switch (stream.kind) {
    case Stream::Kind::Inherit:
      return 0;
    case Stream::Kind::Null:
      return posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null",
                                              target == 0 ? O_RDONLY : O_WRONLY, 0);
    case Stream::Kind::Fd:
      return posix_spawn_file_actions_adddup2(&s.actions, stream.fd, target);
    case Stream::Kind::Collect:
      // Collecting means reading from the child, so it is refused for standard input.
      if (target == 0 || !pipe_fds) return EINVAL;
      // Close-on-exec keeps both original ends out of the child; the copy that dup2 makes on the
      // target does not carry the flag. Unlike the spawn functions, which return the error number,
      // pipe2 leaves it in errno.
      if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
      return posix_spawn_file_actions_adddup2(&s.actions, pipe_fds[1], target);
  }
  return EINVAL;
}

}  // namespace

std::string os_error_text(int errnum) {
  char buf[256];
  // This is the GNU strerror_r, which may return a text of its own instead of filling buf, so only
  // the returned pointer counts. Error 2 gives "No such file or directory (os error 2)".
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

// Closes the pipe ends only; the child is neither stopped nor reaped here.
Child::~Child() {
  close_fd(out_fd_);
  close_fd(err_fd_);
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  std::lock_guard lock(mutex_);
  // A child can be reaped only once, so later calls must answer from the stored status instead of
  // asking waitpid again.
  if (status_) return std::optional<ExitStatus>(status_);
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r < 0) return err(os_error_text(errno));
  // Zero means the child is still running, reported as an empty optional and not as an error.
  if (r == 0) return std::optional<ExitStatus>();
  status_ = decode_status(raw);
  return std::optional<ExitStatus>(status_);
}

Status Child::kill() {
  std::lock_guard lock(mutex_);
  // A reaped child's id may already belong to another process.
  if (status_) return err("invalid argument: can't kill an exited process");
  // A child that has ended but is not yet reaped still owns its id, so the signal cannot reach a
  // stranger. The status must still be fetched with wait or try_wait.
  if (::kill(pid_, SIGKILL) != 0) return err(os_error_text(errno));
  return {};
}

Result<ExitStatus> Child::wait() {
  std::lock_guard lock(mutex_);
  if (status_) return *status_;
  int raw = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &raw, 0);
    if (r == pid_) break;
    // A signal handled by this thread may interrupt the wait, which then starts again.
    if (r < 0 && errno != EINTR) return err(os_error_text(errno));
  }
  status_ = decode_status(raw);
  return *status_;
}

Result<std::unique_ptr<Child>> spawn(const SpawnOptions& options) {
  SpawnSetup s;
  int rc = arrange_stream(s, options.stdin_stream, 0, nullptr);
  if (rc == 0) rc = arrange_stream(s, options.stdout_stream, 1, s.out_pipe);
  if (rc == 0) rc = arrange_stream(s, options.stderr_stream, 2, s.err_pipe);
  if (rc == 0 && options.cwd)
    rc = posix_spawn_file_actions_addchdir_np(&s.actions, options.cwd->c_str());
  if (rc != 0) return err(os_error_text(rc));

  // The child starts with default signal handling and nothing blocked, whatever
  // the calling thread had.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so they have to be reset by name.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  // Without these flags the mask and the default set stored above would have no effect.
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_text;
  argv_text.push_back(options.program.string());
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_text is complete, since growing it could move the strings.
  // The same holds for env_text, and both must live until the spawn call returns.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(options.env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  rc = posix_spawnp(&pid, argv_text[0].c_str(), &s.actions, &s.attr, argv.data(), envp.data());
  if (rc != 0) return err(os_error_text(rc));

  int out_fd = s.out_pipe[0], err_fd = s.err_pipe[0];
  // The Child owns the read ends from here on; clearing them keeps the SpawnSetup destructor from
  // closing them too.
  s.out_pipe[0] = s.err_pipe[0] = -1;
  return std::unique_ptr<Child>(new Child(pid, out_fd, err_fd));
}

Result<Output> run_collect(const std::filesystem::path& program, const std::vector<std::string>& args) {
  SpawnOptions options;
  options.program = program;
  options.args = args;
  options.stdin_stream = Stream::null();
  options.stdout_stream = Stream::collect();
  options.stderr_stream = Stream::collect();
  auto child = spawn(options);
  if (!child) return err(child.error());

  Output output;
  pollfd fds[2] = {{(*child)->stdout_fd(), POLLIN, 0}, {(*child)->stderr_fd(), POLLIN, 0}};
  std::string* sinks[2] = {&output.out, &output.err};
  int open_count = 2;
  char buf[8192];
  // Both pipes are read in turn as data arrives. Draining one first could hang: a child blocked on
  // the other, full pipe would never close the first.
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as readable, because only a read returning 0 shows that all remaining
      // data has been taken. poll skips entries whose descriptor is negative.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // the Child closes the descriptor itself
        --open_count;
      }
    }
  }
  // The child may close its outputs and keep running, so this can still block. A non-zero exit
  // code is not an error here; it is passed on in the status.
  auto status = (*child)->wait();
  if (!status) return err(status.error());
  output.status = *status;
  return output;
}

}  // namespace torvane::process
