#pragma once
// Bodies for dispatcher tests: each answers with the parameters it was handed,
// as a JSON array ("app", "state" and the window's label for injected ones),
// and notes the thread it ran on.
#include <mutex>
#include <thread>

#include "app/dispatch/bodies.hpp"

namespace torvane::app::testing {

inline json param_json(shell::App&) { return "app"; }
inline json param_json(daemon::DaemonState&) { return "state"; }
inline json param_json(const std::shared_ptr<shell::Window>& w) { return "window:" + w->label(); }
inline json param_json(const std::string& s) { return s; }
inline json param_json(bool b) { return b; }
inline json param_json(const json& v) { return v; }
// Goes through text so that the result is a plain `json`, whatever JSON type grant_to_json()
// returns.
inline json param_json(const platform_session::StoredPlatformGrant& g) {
  return json::parse(to_compact(platform_session::grant_to_json(g)));
}
inline json param_json(std::uint64_t n) { return n; }
template <class T>
json param_json(const std::optional<T>& v) {
  // An empty optional becomes null and a filled one uses the overload for its own type, so an
  // optional 0 is echoed as 0 and not as null.
  return v ? param_json(*v) : json(nullptr);
}

// Tasks note their runs on other threads while the test may be counting, so both methods take the
// mutex.
struct BodyLog {
  std::mutex m;
  std::vector<std::pair<std::string, std::thread::id>> runs;  // command, thread
  void note(const char* name) {
    std::lock_guard lock(m);
    runs.emplace_back(name, std::this_thread::get_id());
  }
  std::size_t count(const std::string& name) {
    std::lock_guard lock(m);
    std::size_t n = 0;
    for (auto& r : runs) n += r.first == name;
    return n;
  }
};

struct EchoNow {
  const char* name;
  BodyLog* log;
  template <class... A>
  Reply operator()(A&&... args) const {
    log->note(name);
    // With no parameters the list is empty and the answer is [], as for list_all_projects.
    return json::array({param_json(args)...});
  }
};

// For bodies whose last parameter is `Done`: they return nothing and answer by calling it.
struct EchoTask {
  const char* name;
  BodyLog* log;
  template <class... A>
  void operator()(A&&... args) const {
    log->note(name);
    // Holds references to the parameters and copies nothing, which works because the tuple is used
    // only within this call.
    auto all = std::forward_as_tuple(std::forward<A>(args)...);
    json echoed = json::array();
    // The index sequence is one shorter than the parameter list and so leaves out `Done`.
    // daemon_rpc gets state, method, params and `Done`: four parameters, of which 0 to 2 are
    // echoed and number 3 is called below.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (echoed.push_back(param_json(std::get<I>(all))), ...);
    }(std::make_index_sequence<sizeof...(A) - 1>{});
    std::get<sizeof...(A) - 1>(all)(Reply(echoed));
  }
};

inline Bodies echo_bodies(BodyLog& log) {
  Bodies b;
// The member and the logged name come from the same word, so a test can count runs under the
// command's own name.
#define TORVANE_ECHO_NOW(name) b.name = EchoNow{#name, &log}
#define TORVANE_ECHO_TASK(name) b.name = EchoTask{#name, &log}
  TORVANE_ECHO_NOW(drag_window);
  TORVANE_ECHO_NOW(send_security_notification);
  TORVANE_ECHO_NOW(get_storage_info);
  TORVANE_ECHO_NOW(list_all_projects);
  TORVANE_ECHO_NOW(create_new_project);
  TORVANE_ECHO_NOW(pin_project);
  TORVANE_ECHO_NOW(remove_project);
  TORVANE_ECHO_NOW(create_shared_session);
  TORVANE_ECHO_NOW(read_session_messages);
  TORVANE_ECHO_NOW(append_session_message);
  TORVANE_ECHO_NOW(pin_session);
  TORVANE_ECHO_NOW(rename_session);
  TORVANE_ECHO_NOW(remove_session);
  TORVANE_ECHO_NOW(list_shared_sessions);
  TORVANE_ECHO_NOW(read_shared_events);
  TORVANE_ECHO_NOW(read_shared_findings);
  TORVANE_ECHO_NOW(read_shared_credentials);
  TORVANE_ECHO_NOW(reveal_in_finder);
  TORVANE_ECHO_NOW(create_permanent_worktree);
  TORVANE_ECHO_NOW(daemon_info);
  // This body returns no value and so cannot echo its parameter; it only notes the run.
  b.stop_daemon = [&log](daemon::DaemonState&) { log.note("stop_daemon"); };
  TORVANE_ECHO_NOW(desktop_cloud_session_load);
  TORVANE_ECHO_NOW(desktop_cloud_session_save);
  TORVANE_ECHO_NOW(desktop_platform_grant_load);
  TORVANE_ECHO_NOW(desktop_platform_grant_save);
  TORVANE_ECHO_TASK(select_project_folder);
  TORVANE_ECHO_TASK(start_daemon);
  TORVANE_ECHO_TASK(check_daemon_status);
  TORVANE_ECHO_TASK(daemon_rpc);
  TORVANE_ECHO_TASK(send_chat_message);
  TORVANE_ECHO_TASK(desktop_sso_login);
  // Runs as a task but is filled like an immediate body, because it returns its Reply and takes no
  // `Done`.
  TORVANE_ECHO_NOW(desktop_device_identity);
#undef TORVANE_ECHO_NOW
#undef TORVANE_ECHO_TASK
  return b;
}

}  // namespace torvane::app::testing
