// The program's commands, one row each: name, how it runs, the parameters in
// the order they are read, and the body. Adding a command is one row here
// plus its body in its subsystem (link the subsystem's library in
// CMakeLists.txt beside this file).
#include "app/dispatch/dispatch.hpp"
#include "app/dispatch/run_command.hpp"
#include "app/security_notification.hpp"
#include "chat/send_chat_message.hpp"
#include "cloud_auth/cloud_session_file.hpp"
#include "cloud_auth/sign_in.hpp"
#include "daemon/daemon_file.hpp"
#include "daemon/daemon_sidecar.hpp"
#include "daemon/discovery.hpp"
#include "daemon/lookup.hpp"
#include "daemon/rpc.hpp"
#include "device_identity/read_device_identity.hpp"
#include "platform_gtk/folder_dialog.hpp"
#include "platform_session/grant_store.hpp"
#include "storage/projects/project_commands.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/shared_views.hpp"
#include "storage/storage_root.hpp"

namespace torvane::app {

namespace {

using daemon::DaemonState;

Reply drag_window(const std::shared_ptr<shell::Window>& window) { return window->start_dragging(); }

// Never fails: answers true once any child this program started is stopped.
Reply stop_daemon(DaemonState& state) {
  daemon::stop_daemon(state);
  return json(true);
}

Reply start_daemon(shell::App&, DaemonState& state) {
  return daemon::spawn_daemon_sidecar(daemon::SidecarRoots::of_process(), state);
}

Reply select_project_folder() { return storage::select_project_folder(platform_gtk::choose_project_folder); }

// The turn's events go to every page of the application.
Reply send_chat_message(shell::App& app, const std::string& session_id, const std::string& user_prompt,
                        const OptString& model, const OptString& thinking_level) {
  EventSink events = [&app](std::string_view event, const json& payload) { app.emit(std::string(event), payload); };
  return chat::send_chat_message(events, session_id, user_prompt, model, thinking_level);
}

// The sign-in waits up to 600 s for its window, so it waits on the blocking
// pool rather than on a worker.
void desktop_sso_login(shell::App& app, std::string url, Done done) {
  run_on_blocking_pool(
      app.runtime(), "desktop_sso_login",
      [&app, url = std::move(url)] { return Reply(cloud_auth::desktop_sso_login(app, url)); }, std::move(done));
}

CommandTable build_table() {
  return {
      now("drag_window", drag_window, InjectWindow{}),
      now("send_security_notification", send_security_notification, InjectApp{}, StringArg{"title"}, StringArg{"body"},
          OptStringArg{"severity"}),
      // Local workspace store.
      now("get_storage_info", storage::get_storage_info),
      now("list_all_projects", storage::list_all_projects),
      now("create_new_project", storage::create_new_project, StringArg{"name"}, StringArg{"path"}),
      now("pin_project", storage::pin_project, StringArg{"name"}, BoolArg{"pinned"}),
      now("remove_project", storage::remove_project, StringArg{"name"}),
      now("create_shared_session", storage::create_shared_session, OptStringArg{"title"}, OptStringArg{"cwd"},
          OptStringArg{"engine"}),
      now("read_session_messages", storage::read_session_messages, StringArg{"sessionId"}),
      now("append_session_message", storage::append_session_message, StringArg{"sessionId"}, StringArg{"role"},
          StringArg{"content"}, OptStringArg{"thinking"}),
      now("pin_session", storage::pin_session, StringArg{"sessionId"}, BoolArg{"pinned"}),
      now("rename_session", storage::rename_session, StringArg{"sessionId"}, StringArg{"newTitle"}),
      now("remove_session", storage::remove_session, StringArg{"sessionId"}),
      now("list_shared_sessions", storage::list_shared_sessions_text),
      now("read_shared_events", storage::read_shared_events, OptCountArg{"limit"}),
      now("read_shared_findings", storage::read_shared_findings),
      now("read_shared_credentials", storage::read_shared_credentials),
      now("reveal_in_finder", storage::reveal_in_finder, StringArg{"path"}),
      now("create_permanent_worktree", storage::create_permanent_worktree, StringArg{"projectPath"},
          StringArg{"worktreeName"}),
      task("select_project_folder", select_project_folder),
      // Sidecar supervision.
      now("daemon_info", daemon::daemon_info, InjectState{}),
      now("stop_daemon", stop_daemon, InjectState{}),
      task("start_daemon", start_daemon, InjectApp{}, InjectState{}),
      task("check_daemon_status", daemon::discover_daemon, InjectState{}),
      task("daemon_rpc", daemon::daemon_rpc, InjectState{}, StringArg{"method"}, OptValueArg{"params"}),
      // Assistant chat.
      task("send_chat_message", send_chat_message, InjectApp{}, StringArg{"sessionId"}, StringArg{"userPrompt"},
           OptStringArg{"model"}, OptStringArg{"thinkingLevel"}),
      // Cloud sign-in and the device.
      task("desktop_sso_login", desktop_sso_login, InjectApp{}, StringArg{"url"}),
      blocking("desktop_device_identity", kDeviceIdentityJob, [] { return device_identity::read_device_identity(); }),
      now("desktop_cloud_session_load", cloud_auth::desktop_cloud_session_load),
      now("desktop_cloud_session_save", cloud_auth::desktop_cloud_session_save, OptStringArg{"refreshToken"}),
      now("desktop_platform_grant_load", platform_session::desktop_platform_grant_load),
      now("desktop_platform_grant_save", platform_session::desktop_platform_grant_save, OptGrantArg{"grant"}),
  };
}

}  // namespace

const CommandTable& command_table() {
  static const CommandTable table = build_table();
  return table;
}

}  // namespace torvane::app
