// The one place where the subsystems' command bodies are plugged in: one line
// per command, replacing the pending body (see bodies.hpp). Link the
// subsystem's library in CMakeLists.txt beside this file.
#include "app/dispatch/bodies.hpp"
#include "chat/send_chat_message.hpp"
#include "cloud_auth/cloud_session_file.hpp"
#include "daemon/commands.hpp"
#include "device_identity/read_device_identity.hpp"
#include "platform_gtk/folder_dialog.hpp"
#include "platform_session/grant_store.hpp"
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

  // Cloud account files and device identity.
  b.desktop_cloud_session_load = cloud_auth::desktop_cloud_session_load;
  b.desktop_cloud_session_save = cloud_auth::desktop_cloud_session_save;
  b.desktop_platform_grant_load = platform_session::desktop_platform_grant_load;
  b.desktop_platform_grant_save = platform_session::desktop_platform_grant_save;
  b.desktop_device_identity = [] { return device_identity::desktop_device_identity(); };
}

}  // namespace torvane::app
