#pragma once
// The bodies of the program's 32 commands, as the dispatcher calls them.
//
// Each command has one slot below, taking the parameters the dispatcher read
// (in the order the command reads them) and the injected ones at their place.
// pending_bodies() fills every slot with a body that answers
// "Command <name> is not available in this build yet", except the few the
// dispatcher carries itself (drag_window, daemon_info, stop_daemon).
// install_bodies() (install_bodies.cpp) is the one place where subsystems
// plug their real bodies in, one line per command, for example
//   bodies.list_all_projects = storage::list_all_projects;
//   bodies.check_daemon_status = inline_task(daemon::check_daemon_status);
//
// A "now" body runs on the main thread and returns its outcome; anything that
// converts to Reply will do (Result<json>, Result<ordered_json>, Status, json,
// ordered_json, Error). A task body runs on a worker thread of the run time
// and must call `done` exactly once, from any thread, when it has finished.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "app/dispatch/reply.hpp"
#include "base/json.hpp"
#include "daemon/state.hpp"
#include "platform_session/grant.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace torvane::app {

using OptString = std::optional<std::string>;
using Done = std::function<void(Reply)>;

struct Bodies {
  using App = shell::App;
  using Window = shell::Window;
  using DaemonState = daemon::DaemonState;
  using Grant = platform_session::StoredPlatformGrant;

  // ---- run now, on the main thread ----
  std::function<Reply(std::shared_ptr<Window> window)> drag_window;
  std::function<Reply(App& app, std::string title, std::string body, OptString severity)>
      send_security_notification;
  std::function<Reply()> get_storage_info;
  std::function<Reply()> list_all_projects;
  std::function<Reply(std::string name, std::string path)> create_new_project;
  std::function<Reply(std::string name, bool pinned)> pin_project;
  std::function<Reply(std::string name)> remove_project;
  std::function<Reply(OptString title, OptString cwd, OptString engine)> create_shared_session;
  std::function<Reply(std::string session_id)> read_session_messages;
  std::function<Reply(std::string session_id, std::string role, std::string content, OptString thinking)>
      append_session_message;
  std::function<Reply(std::string session_id, bool pinned)> pin_session;
  std::function<Reply(std::string session_id, std::string new_title)> rename_session;
  std::function<Reply(std::string session_id)> remove_session;
  std::function<Reply()> list_shared_sessions;
  std::function<Reply(std::optional<std::uint64_t> limit)> read_shared_events;
  std::function<Reply()> read_shared_findings;
  std::function<Reply()> read_shared_credentials;
  std::function<Reply(std::string path)> reveal_in_finder;
  std::function<Reply(std::string project_path, std::string worktree_name)> create_permanent_worktree;
  std::function<Reply(DaemonState& state)> daemon_info;  // never fails
  // Never fails; the dispatcher answers true once it has returned.
  std::function<void(DaemonState& state)> stop_daemon;
  std::function<Reply()> desktop_cloud_session_load;
  std::function<Reply(OptString refresh_token)> desktop_cloud_session_save;
  std::function<Reply()> desktop_platform_grant_load;
  std::function<Reply(std::optional<Grant> grant)> desktop_platform_grant_save;

  // ---- run as tasks on the asynchronous run time ----
  std::function<void(Done done)> select_project_folder;
  std::function<void(App& app, DaemonState& state, Done done)> start_daemon;
  std::function<void(DaemonState& state, Done done)> check_daemon_status;
  std::function<void(DaemonState& state, std::string method, std::optional<json> params, Done done)> daemon_rpc;
  std::function<void(App& app, std::string session_id, std::string user_prompt, OptString model,
                     OptString thinking_level, Done done)>
      send_chat_message;
  std::function<void(App& app, std::string url, Done done)> desktop_sso_login;
  // Runs as one job on the run time's blocking pool, so it may block.
  std::function<Reply()> desktop_device_identity;
};

// Every slot filled: the dispatcher's own bodies and "not available" for the rest.
Bodies pending_bodies();

// Plugs the subsystems' real bodies into the slots (install_bodies.cpp).
void install_bodies(Bodies& bodies);

// pending_bodies() with install_bodies() applied; built once, never changed.
const Bodies& installed_bodies();

// Turns a body that waits and returns its outcome into a task body: the
// outcome goes to `done` on the task's own worker thread. For example
//   Result<json> check_daemon_status(DaemonState&)  ->  void(DaemonState&, Done)
template <class F>
auto inline_task(F f) {
  return [f = std::move(f)](auto&&... args) {
    auto all = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
    constexpr std::size_t n = sizeof...(args);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      Reply outcome = f(std::get<I>(std::move(all))...);
      std::get<n - 1>(all)(std::move(outcome));
    }(std::make_index_sequence<n - 1>{});
  };
}

}  // namespace torvane::app
