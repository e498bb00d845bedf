#pragma once
// One row of the command table: the command's name, how it runs, the
// parameters it reads (in reading order) and the body it calls. Rows are
// written with now(), task() and blocking(), for example
//   now("pin_project", storage::pin_project, StringArg{"name"}, BoolArg{"pinned"})
//   task("check_daemon_status", daemon::discover_daemon, InjectState{})
// and a command whose subsystem is not built yet has `unavailable` as its body.
//
// The body is called with the values of the parameters, in their order:
// injected ones as shell::App&, daemon::DaemonState& or
// std::shared_ptr<shell::Window>, the others as their descriptor's `type`.
// A body returns its outcome as anything that converts to Reply
// (Result<json>, Result<ordered_json>, Status, json, a typed reply with
// to_json(), Error). A task body may instead take a trailing Done and return
// nothing; it must then call `done` exactly once, from any thread.
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/dispatch/params.hpp"
#include "app/dispatch/reply.hpp"

namespace torvane::app {

using OptString = std::optional<std::string>;
using Done = std::function<void(Reply)>;

enum class RunsOn {
  now,            // on the calling (main) thread; answered before the handler returns
  task,           // as a task on the run time's workers
  blocking_pool,  // read on a worker, then one job on the run time's blocking pool
};

// How a blocking-pool job that ends abnormally is described to the page:
// "<unavailable_text>: job <name> ended abnormally…".
struct BlockingJob {
  std::string_view name;
  std::string_view unavailable_text;
};

// A body with its parameter types erased: the values read, in their order,
// and the channel for the outcome.
using Body = std::function<void(ParamValues&&, Done)>;

struct Command {
  std::string_view name;
  RunsOn runs = RunsOn::now;
  std::vector<ParamReader> params;  // in reading order
  Body body;
  BlockingJob job;  // blocking_pool rows only

  bool runs_as_task() const { return runs != RunsOn::now; }
};

using CommandTable = std::vector<Command>;

// The body of a command that is known, and whose arguments are read, but that
// this build cannot carry out yet.
struct Unavailable {};
inline constexpr Unavailable unavailable{};

// Answers "Command <name> is not available in this build yet".
Body unavailable_body(std::string_view name);

namespace detail {

template <class F, class... P>
consteval bool takes_done_fn() {
  if constexpr (std::is_invocable_v<const F&, typename P::type&&..., Done>)
    return std::is_void_v<std::invoke_result_t<const F&, typename P::type&&..., Done>>;
  else
    return false;
}
template <class F, class... P>
consteval bool returns_reply_fn() {
  if constexpr (std::is_invocable_v<const F&, typename P::type&&...>)
    return std::is_convertible_v<std::invoke_result_t<const F&, typename P::type&&...>, Reply>;
  else
    return false;
}
template <class F, class... P>
constexpr bool takes_done = takes_done_fn<F, P...>();
template <class F, class... P>
constexpr bool returns_reply = returns_reply_fn<F, P...>();

// Erases a typed body: each value is taken out of its slot as the type of
// the descriptor at that place.
template <class... P, class F>
Body erase_body(F f) {
  return [f = std::move(f)](ParamValues&& values, Done done) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      if constexpr (takes_done<F, P...>)
        f(std::get<typename P::type>(std::move(values[I]))..., std::move(done));
      else
        done(Reply(f(std::get<typename P::type>(std::move(values[I]))...)));
    }(std::index_sequence_for<P...>{});
  };
}

template <class... P, class F>
Body row_body(std::string_view name, F f) {
  if constexpr (std::is_same_v<F, Unavailable>) {
    return unavailable_body(name);
  } else {
    return erase_body<P...>(std::move(f));
  }
}

}  // namespace detail

// A command that runs on the calling thread and answers before returning.
template <class F, class... P>
Command now(std::string_view name, F body, P... params) {
  if constexpr (!std::is_same_v<F, Unavailable>)
    static_assert(detail::returns_reply<F, P...>, "a body that runs now returns its outcome");
  return Command{name, RunsOn::now, {param_reader(params)...}, detail::row_body<P...>(name, std::move(body)), {}};
}

// A command that runs as a task; it may wait, or answer later through Done.
template <class F, class... P>
Command task(std::string_view name, F body, P... params) {
  if constexpr (!std::is_same_v<F, Unavailable>)
    static_assert(detail::takes_done<F, P...> || detail::returns_reply<F, P...>,
                  "a task body returns its outcome or takes a trailing Done");
  return Command{name, RunsOn::task, {param_reader(params)...}, detail::row_body<P...>(name, std::move(body)), {}};
}

// A command whose body holds a thread of the blocking pool, never a worker.
template <class F, class... P>
Command blocking(std::string_view name, BlockingJob job, F body, P... params) {
  if constexpr (!std::is_same_v<F, Unavailable>)
    static_assert(detail::returns_reply<F, P...>, "a blocking body returns its outcome");
  return Command{name, RunsOn::blocking_pool, {param_reader(params)...},
                 detail::row_body<P...>(name, std::move(body)), job};
}

}  // namespace torvane::app
