// Bodies for a build in which a subsystem is not there yet: the command is
// known and its arguments are read, but the page is told it cannot be carried
// out. The dispatcher's own bodies are real from the start.
#include "app/dispatch/bodies.hpp"

namespace torvane::app {

namespace {

Error not_available(const char* name) {
  return err(std::string("Command ") + name + " is not available in this build yet");
}

// A body of any signature that refuses with the command's name.
struct Pending {
  const char* name;
  template <class... A>
  Reply operator()(A&&...) const {
    return not_available(name);
  }
};

// A task body of any signature: its last argument is the Done channel.
struct PendingTask {
  const char* name;
  template <class... A>
  void operator()(A&&... args) const {
    auto all = std::forward_as_tuple(std::forward<A>(args)...);
    std::get<sizeof...(A) - 1>(all)(Reply(not_available(name)));
  }
};

}  // namespace

Bodies pending_bodies() {
  Bodies b;
  b.drag_window = [](std::shared_ptr<shell::Window> window) -> Reply { return window->start_dragging(); };
  b.send_security_notification = Pending{"send_security_notification"};
  b.get_storage_info = Pending{"get_storage_info"};
  b.list_all_projects = Pending{"list_all_projects"};
  b.create_new_project = Pending{"create_new_project"};
  b.pin_project = Pending{"pin_project"};
  b.remove_project = Pending{"remove_project"};
  b.create_shared_session = Pending{"create_shared_session"};
  b.read_session_messages = Pending{"read_session_messages"};
  b.append_session_message = Pending{"append_session_message"};
  b.pin_session = Pending{"pin_session"};
  b.rename_session = Pending{"rename_session"};
  b.remove_session = Pending{"remove_session"};
  b.list_shared_sessions = Pending{"list_shared_sessions"};
  b.read_shared_events = Pending{"read_shared_events"};
  b.read_shared_findings = Pending{"read_shared_findings"};
  b.read_shared_credentials = Pending{"read_shared_credentials"};
  b.reveal_in_finder = Pending{"reveal_in_finder"};
  b.create_permanent_worktree = Pending{"create_permanent_worktree"};
  // The stored address and token; reading daemon.json comes with the sidecar
  // supervision.
  b.daemon_info = [](daemon::DaemonState& state) -> Reply {
    ordered_json info = ordered_json::object();
    {
      std::lock_guard lock(state.url_mutex);
      info["url"] = state.url;
    }
    {
      std::lock_guard lock(state.token_mutex);
      info["token"] = state.token ? ordered_json(*state.token) : ordered_json(nullptr);
    }
    return info;
  };
  // Nothing was started by this build, so there is nothing to stop.
  b.stop_daemon = [](daemon::DaemonState&) {};
  b.desktop_cloud_session_load = Pending{"desktop_cloud_session_load"};
  b.desktop_cloud_session_save = Pending{"desktop_cloud_session_save"};
  b.desktop_platform_grant_load = Pending{"desktop_platform_grant_load"};
  b.desktop_platform_grant_save = Pending{"desktop_platform_grant_save"};

  b.select_project_folder = PendingTask{"select_project_folder"};
  b.start_daemon = PendingTask{"start_daemon"};
  b.check_daemon_status = PendingTask{"check_daemon_status"};
  b.daemon_rpc = PendingTask{"daemon_rpc"};
  b.send_chat_message = PendingTask{"send_chat_message"};
  b.desktop_sso_login = PendingTask{"desktop_sso_login"};
  b.desktop_device_identity = Pending{"desktop_device_identity"};
  return b;
}

}  // namespace torvane::app
