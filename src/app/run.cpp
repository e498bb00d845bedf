#include "app/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/dispatch/dispatch.hpp"
#include "app/setup.hpp"
#include "config/context.hpp"
#include "daemon/state.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/plugins.hpp"
#include "shell/updater/install.hpp"

namespace torvane::app {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  const shell::EmbeddedAssetTable* assets;
  std::optional<config::ApplicationContext> context;
  std::string failure;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
#ifdef TORVANE_FORCE_CONTEXT_FAILURE
    throw std::runtime_error("context creation was forced to fail");
#endif
    job->context.emplace(config::build_context(*job->assets));
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

// The generated context is built on a thread of its own with an 8 MiB stack.
config::ApplicationContext create_context(const shell::EmbeddedAssetTable& assets) {
  ContextJob job{&assets, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(101);
  }
  pthread_setname_np(thread, "build-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "thread 'build-context' failed: the generated context failed during its creation: %s\n",
                 job.failure.c_str());
    std::exit(101);
  }
  return std::move(*job.context);
}

[[noreturn]] void fail_build(const std::string& error) {
  std::fprintf(stderr, "error while building Torvane application: %s\n", error.c_str());
  std::exit(101);
}

// The command line of this process, kept only to start it again on restart.
std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

// Starts the program again from its file as named at start-up, so that a
// restart after an update runs the installed program: /proc/self/exe would
// still lead to the replaced one.
[[noreturn]] void restart_self(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (!program.empty()) execv(program.c_str(), argv.data());
  execv("/proc/self/exe", argv.data());
  std::perror("failed to restart");
  std::_Exit(1);
}

}  // namespace

void run() {
  const auto command_line = own_command_line();
  const auto program = shell::updater::running_program_file();

  // What the builder collects, in this order: plugin sets, managed state, the
  // setup hook and the command handler.
  auto daemon_state = std::make_shared<daemon::DaemonState>();

  config::ApplicationContext context = create_context(shell::embedded_assets());

  // Building: the event loop on this thread, the shell's own sets, then the
  // registered plugin sets.
  if (!shell::gtk::init_gtk()) fail_build("failed to initialize the event loop: cannot open display");
  auto backend = std::make_unique<shell::gtk::GtkBackend>();
  auto* raw_backend = backend.get();
  shell::App app(std::move(backend), std::move(context));
  raw_backend->attach(&app);
  app.manage(daemon_state);
  shell::register_builtin_sets(app);
  app.add_plugin(shell::make_notification_plugin());
  app.add_plugin(shell::make_shell_plugin());
  app.add_plugin(shell::make_process_plugin());
  app.set_command_handler([](shell::App& a, shell::Invoke& call) { return dispatch_invoke(a, call); });

  int code = app.run(setup_app, handle_run_event);
  if (app.restart_requested()) restart_self(program ? program->string() : std::string(), command_line);
  // Detached tasks may still be waiting on the network or a child; the exit
  // does not wait for them (the sidecars were stopped by the exit handler).
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace torvane::app
