#pragma once
// The program's command table with echo bodies, for dispatcher tests: each
// row keeps its name, how it runs and its parameters, and answers with the
// values it was handed, as a JSON array ("app", "state" and the window's label
// for injected ones), noting the thread it ran on.
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include "app/dispatch/dispatch.hpp"

namespace torvane::app::testing {

inline json param_json(const std::reference_wrapper<shell::App>&) { return "app"; }
inline json param_json(const std::reference_wrapper<daemon::DaemonState>&) { return "state"; }
inline json param_json(const std::shared_ptr<shell::Window>& w) { return "window:" + w->label(); }
inline json param_json(const std::string& s) { return s; }
inline json param_json(bool b) { return b; }
inline json param_json(const json& v) { return v; }
inline json param_json(const platform_session::StoredPlatformGrant& g) {
  return json::parse(to_compact(platform_session::grant_to_json(g)));
}
inline json param_json(std::uint64_t n) { return n; }
template <class T>
json param_json(const std::optional<T>& v) {
  return v ? param_json(*v) : json(nullptr);
}

struct BodyLog {
  std::mutex m;
  std::vector<std::pair<std::string, std::thread::id>> runs;  // command, thread
  void note(std::string_view name) {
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

inline Body echo_body(std::string_view name, BodyLog& log) {
  return [name, &log](ParamValues&& values, Done done) {
    log.note(name);
    json echoed = json::array();
    for (const auto& v : values) echoed.push_back(std::visit([](const auto& x) { return param_json(x); }, v));
    done(Reply(echoed));
  };
}

// Rows in `real` keep their own body (noted in the log as well): their answer
// is the one under test and they touch nothing outside the test.
inline CommandTable echo_table(BodyLog& log, const std::set<std::string_view>& real = {"stop_daemon"}) {
  CommandTable table = command_table();
  for (auto& row : table) {
    if (real.count(row.name))
      row.body = [name = row.name, &log, body = row.body](ParamValues&& values, Done done) {
        log.note(name);
        body(std::move(values), std::move(done));
      };
    else
      row.body = echo_body(row.name, log);
  }
  return table;
}

}  // namespace torvane::app::testing
