#include "app/dispatch/dispatch.hpp"

#include <array>

#include "app/dispatch/command_tasks.hpp"
#include "app/dispatch/params.hpp"

namespace torvane::app {

namespace {

using shell::App;
using shell::Invoke;
using Runner = void (*)(App&, Invoke&, const Bodies&);

struct Command {
  CommandInfo info;
  Runner run;
};

constexpr bool kNow = false;
constexpr bool kTask = true;

// The parameters of each command, in the order they are read.
constexpr std::array<Command, 32> kCommands{{
    {{"drag_window", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.drag_window, InjectWindow{}); }},
    {{"send_security_notification", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.send_security_notification, InjectApp{}, StringArg{"title"}, StringArg{"body"},
               OptStringArg{"severity"});
     }},
    {{"get_storage_info", kNow}, [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.get_storage_info); }},
    {{"list_all_projects", kNow}, [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.list_all_projects); }},
    {{"create_new_project", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.create_new_project, StringArg{"name"}, StringArg{"path"});
     }},
    {{"pin_project", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.pin_project, StringArg{"name"}, BoolArg{"pinned"}); }},
    {{"remove_project", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.remove_project, StringArg{"name"}); }},
    {{"create_shared_session", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.create_shared_session, OptStringArg{"title"}, OptStringArg{"cwd"}, OptStringArg{"engine"});
     }},
    {{"read_session_messages", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.read_session_messages, StringArg{"sessionId"}); }},
    {{"append_session_message", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.append_session_message, StringArg{"sessionId"}, StringArg{"role"}, StringArg{"content"},
               OptStringArg{"thinking"});
     }},
    {{"pin_session", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.pin_session, StringArg{"sessionId"}, BoolArg{"pinned"});
     }},
    {{"rename_session", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.rename_session, StringArg{"sessionId"}, StringArg{"newTitle"});
     }},
    {{"remove_session", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.remove_session, StringArg{"sessionId"}); }},
    {{"list_shared_sessions", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.list_shared_sessions); }},
    {{"read_shared_events", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.read_shared_events, OptCountArg{"limit"}); }},
    {{"read_shared_findings", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.read_shared_findings); }},
    {{"read_shared_credentials", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.read_shared_credentials); }},
    {{"reveal_in_finder", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.reveal_in_finder, StringArg{"path"}); }},
    {{"create_permanent_worktree", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.create_permanent_worktree, StringArg{"projectPath"}, StringArg{"worktreeName"});
     }},
    {{"select_project_folder", kTask},
     [](App& a, Invoke& c, const Bodies& b) { spawn_task(a, c, b.select_project_folder); }},
    {{"daemon_info", kNow}, [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.daemon_info, InjectState{}); }},
    {{"stop_daemon", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       auto stop_then_true = [&b](daemon::DaemonState& state) -> Reply {
         b.stop_daemon(state);
         return json(true);
       };
       run_now(a, c, stop_then_true, InjectState{});
     }},
    {{"start_daemon", kTask},
     [](App& a, Invoke& c, const Bodies& b) { spawn_task(a, c, b.start_daemon, InjectApp{}, InjectState{}); }},
    {{"check_daemon_status", kTask},
     [](App& a, Invoke& c, const Bodies& b) { spawn_task(a, c, b.check_daemon_status, InjectState{}); }},
    {{"daemon_rpc", kTask},
     [](App& a, Invoke& c, const Bodies& b) {
       spawn_task(a, c, b.daemon_rpc, InjectState{}, StringArg{"method"}, OptValueArg{"params"});
     }},
    {{"send_chat_message", kTask},
     [](App& a, Invoke& c, const Bodies& b) {
       spawn_task(a, c, b.send_chat_message, InjectApp{}, StringArg{"sessionId"}, StringArg{"userPrompt"},
                  OptStringArg{"model"}, OptStringArg{"thinkingLevel"});
     }},
    {{"desktop_sso_login", kTask},
     [](App& a, Invoke& c, const Bodies& b) {
       spawn_task(a, c, b.desktop_sso_login, InjectApp{}, StringArg{"url"});
     }},
    {{"desktop_device_identity", kTask},
     [](App& a, Invoke& c, const Bodies& b) {
       spawn_blocking_task(a, c, b.desktop_device_identity, "read_device_identity", "device_identity_unavailable");
     }},
    {{"desktop_cloud_session_load", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.desktop_cloud_session_load); }},
    {{"desktop_cloud_session_save", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.desktop_cloud_session_save, OptStringArg{"refreshToken"});
     }},
    {{"desktop_platform_grant_load", kNow},
     [](App& a, Invoke& c, const Bodies& b) { run_now(a, c, b.desktop_platform_grant_load); }},
    {{"desktop_platform_grant_save", kNow},
     [](App& a, Invoke& c, const Bodies& b) {
       run_now(a, c, b.desktop_platform_grant_save, OptGrantArg{"grant"});
     }},
}};

constexpr std::array<CommandInfo, kCommands.size()> make_infos() {
  std::array<CommandInfo, kCommands.size()> infos{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) infos[i] = kCommands[i].info;
  return infos;
}
constexpr auto kInfos = make_infos();

}  // namespace

const Bodies& installed_bodies() {
  static const Bodies bodies = [] {
    Bodies b = pending_bodies();
    install_bodies(b);
    return b;
  }();
  return bodies;
}

std::span<const CommandInfo> command_table() { return kInfos; }

bool dispatch_invoke(shell::App& app, shell::Invoke& call, const Bodies& bodies) {
  for (const auto& command : kCommands) {
    if (command.info.name == call.command) {
      command.run(app, call, bodies);
      return true;
    }
  }
  return false;
}

bool dispatch_invoke(shell::App& app, shell::Invoke& call) { return dispatch_invoke(app, call, installed_bodies()); }

}  // namespace torvane::app
