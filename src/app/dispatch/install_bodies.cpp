// The one place where the subsystems' command bodies are plugged in: one line
// per command, replacing the pending body (see bodies.hpp). Link the
// subsystem's library in CMakeLists.txt beside this file.
#include "app/dispatch/bodies.hpp"
#include "chat/send_chat_message.hpp"
#include "cloud_auth/sign_in.hpp"
#include "daemon/commands.hpp"
#include "platform_gtk/folder_dialog.hpp"
#include "storage/commands.hpp"
#include "storage/project_commands.hpp"

namespace torvane::app {

void install_bodies(Bodies& b) {
  // Local workspace store: sessions.
  b.get_storage_info = [] { return storage::get_storage_info(); };
  b.create_shared_session = storage::create_shared_session;
  b.read_session_messages = storage::read_session_messages;
  b.append_session_message = storage::append_session_message;
  b.pin_session = storage::pin_session;
  b.rename_session = storage::rename_session;
  b.remove_session = storage::remove_session;
  b.list_shared_sessions = storage::list_shared_sessions;

  // Local workspace store: projects, the daemon's files, worktrees, folders.
  b.list_all_projects = storage::list_all_projects;
  b.create_new_project = storage::create_new_project;
  b.pin_project = storage::pin_project;
  b.remove_project = storage::remove_project;
  b.read_shared_events = storage::read_shared_events;
  b.read_shared_findings = storage::read_shared_findings;
  b.read_shared_credentials = storage::read_shared_credentials;
  b.reveal_in_finder = storage::reveal_in_finder;
  b.create_permanent_worktree = storage::create_permanent_worktree;
  b.select_project_folder = inline_task([] { return storage::select_project_folder(platform_gtk::choose_project_folder); });

  // Sidecar supervision.
  b.daemon_info = daemon::commands::daemon_info;
  b.stop_daemon = [](daemon::DaemonState& state) { (void)daemon::commands::stop_daemon(state); };
  b.start_daemon = inline_task([](shell::App&, daemon::DaemonState& state) {
    return daemon::commands::start_daemon(state, daemon::SidecarRoots::of_process());
  });
  b.check_daemon_status = inline_task(daemon::commands::check_daemon_status);
  b.daemon_rpc = inline_task(daemon::commands::daemon_rpc);

  // Assistant chat.
  b.send_chat_message = inline_task([](shell::App& app, std::string session_id, std::string prompt,
                                       OptString model, OptString thinking_level) {
    return chat::send_chat_message(app, session_id, prompt, model, thinking_level);
  });

  // Cloud account. The sign-in waits for its window for up to 600 s, so it
  // waits on the blocking pool rather than on a worker.
  b.desktop_sso_login = [](shell::App& app, std::string url, Done done) {
    (void)app.runtime().spawn_blocking(
        [&app, url = std::move(url), done = std::move(done)] { done(cloud_auth::desktop_sso_login(app, url)); });
  };
}

}  // namespace torvane::app
