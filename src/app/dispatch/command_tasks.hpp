#pragma once
// How the dispatcher carries out a command: at once on the calling thread, or
// as a detached task on the application's run time that owns the call, reads
// the parameters, waits for the body and answers from a worker thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/dispatch/bodies.hpp"
#include "app/dispatch/params.hpp"
#include "app/dispatch/reply.hpp"
#include "shell/app.hpp"

namespace torvane::app {

// Reads the parameters in order and runs the body on this thread; every
// outcome, argument errors included, is answered before it returns.
template <class Body, class... P>
void run_now(shell::App& app, shell::Invoke& call, const Body& body, const P&... params) {
  CallContext ctx(app, call);
  auto read = read_params(ctx, params...);
  if (!read) return call.responder->reject(read.error());
  answer(*call.responder, std::apply(body, std::move(read).value()));
}

// Moves the call into a new task and returns at once. The task reads the
// parameters (an argument error is answered by the task) and hands the body
// a Done channel that answers the call.
template <class Body, class... P>
void spawn_task(shell::App& app, shell::Invoke& call, const Body& body, const P&... params) {
  auto owned = std::make_shared<shell::Invoke>(std::move(call));
  app.runtime().spawn([&app, owned, body, params...] {
    CallContext ctx(app, *owned);
    auto read = read_params(ctx, params...);
    if (!read) return owned->responder->reject(read.error());
    Done done = [responder = owned->responder](Reply outcome) { answer(*responder, outcome); };
    std::apply([&](auto&&... values) { body(std::forward<decltype(values)>(values)..., std::move(done)); },
               std::move(read).value());
  });
}

// How the run time describes a job that ended abnormally: its name and, when
// there is one, the message it ended with.
std::string describe_failed_job(std::string_view job, std::exception_ptr failure);

// A task that hands `job` to the run time's blocking pool and answers with its
// outcome. A job that ends abnormally is answered with
// "<unavailable_text>: <description of the failed job>".
void spawn_blocking_task(shell::App& app, shell::Invoke& call, std::function<Reply()> job, std::string job_name,
                         std::string unavailable_text);

}  // namespace torvane::app
