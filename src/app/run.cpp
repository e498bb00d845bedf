#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/dispatch/dispatch.hpp"
#include "app/setup.hpp"
#include "config/context.hpp"
#include "daemon/state.hpp"
#include "platform/own_process.hpp"
#include "platform_gtk/folder_dialog.hpp"
#include "platform/stack_thread.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/plugins.hpp"
#include "shell/updater/install.hpp"

namespace torvane::app {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The generated context is built on a thread of its own with an 8 MiB stack.
config::ApplicationContext create_context(const shell::EmbeddedAssetTable& assets) {
  std::optional<config::ApplicationContext> context;
  std::string failure;
  Status started = platform::run_on_stack_thread("build-context", kContextStack, [&] {
    try {
#ifdef TORVANE_FORCE_CONTEXT_FAILURE
      throw std::runtime_error("context creation was forced to fail");
#endif
      context.emplace(config::build_context(assets));
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown error";
    }
  });
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", started.error().c_str());
    std::exit(101);
  }
  if (!context) {
    std::fprintf(stderr, "thread 'build-context' failed: the generated context failed during its creation: %s\n",
                 failure.c_str());
    std::exit(101);
  }
  return std::move(*context);
}

[[noreturn]] void fail_build(const std::string& error) {
  std::fprintf(stderr, "error while building Torvane application: %s\n", error.c_str());
  std::exit(101);
}

[[noreturn]] void restart_self(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::string error = platform::exec_own_executable(program, args);
  std::fprintf(stderr, "failed to restart: %s\n", error.c_str());
  std::_Exit(1);
}

}  // namespace

void run() {
  // Kept only to start this process again on restart.
  const auto command_line = platform::own_command_line();
  // The file an update replaces, which a restart runs.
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

  int code = app.run(setup_app, [](shell::App& a, const shell::RunEvent& event) {
    // An open folder chooser ends as cancelled: the exit does not wait for the user.
    if (event.kind == shell::RunEventKind::ExitRequested) platform_gtk::cancel_folder_choosers();
    handle_run_event(a, event);
  });
  if (app.restart_requested()) restart_self(program ? *program : std::filesystem::path(), command_line);
  // Detached tasks may still be waiting on the network or a child; the exit
  // does not wait for them (the sidecars were stopped by the exit handler).
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace torvane::app
