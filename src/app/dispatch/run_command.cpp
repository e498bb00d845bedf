#include "app/dispatch/run_command.hpp"

#include <memory>
#include <utility>

namespace torvane::app {

namespace {

Done answer_to(std::shared_ptr<shell::Responder> responder) {
  return [responder = std::move(responder)](Reply outcome) { answer(*responder, outcome); };
}

void run_now(shell::App& app, shell::Invoke& call, const Command& command) {
  auto values = read_params(CallContext(app, call), command.params);
  if (!values) return call.responder->reject(values.error());
  command.body(std::move(values).value(), answer_to(call.responder));
}

void spawn_task(shell::App& app, shell::Invoke& call, const Command& command) {
  auto owned = std::make_shared<shell::Invoke>(std::move(call));
  app.runtime().spawn([&app, owned, params = command.params, body = command.body] {
    auto values = read_params(CallContext(app, *owned), params);
    if (!values) return owned->responder->reject(values.error());
    body(std::move(values).value(), answer_to(owned->responder));
  });
}

void spawn_blocking(shell::App& app, shell::Invoke& call, const Command& command) {
  auto owned = std::make_shared<shell::Invoke>(std::move(call));
  Runtime& runtime = app.runtime();
  runtime.spawn([&app, &runtime, owned, params = command.params, body = command.body, job = command.job] {
    auto values = read_params(CallContext(app, *owned), params);
    if (!values) return owned->responder->reject(values.error());
    // The job holds a thread of the blocking pool, never a worker; the
    // answer goes back to a worker once it is known.
    auto responder = owned->responder;
    (void)runtime.spawn_blocking([&runtime, responder, body, job, values = std::move(values).value()]() mutable {
      Reply outcome;
      try {
        body(std::move(values), [&outcome](Reply r) { outcome = std::move(r); });
      } catch (...) {
        outcome = err(std::string(job.unavailable_text) + ": " +
                      describe_failed_job(job.name, std::current_exception()));
      }
      runtime.spawn([responder, outcome] { answer(*responder, outcome); });
    });
  });
}

}  // namespace

std::string describe_failed_job(std::string_view job, std::exception_ptr failure) {
  std::string text = "job " + std::string(job) + " ended abnormally";
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    text += " with message \"" + std::string(e.what()) + "\"";
  } catch (...) {
  }
  return text;
}

void run_command(shell::App& app, shell::Invoke& call, const Command& command) {
  switch (command.runs) {
    case RunsOn::now:
      return run_now(app, call, command);
    case RunsOn::task:
      return spawn_task(app, call, command);
    case RunsOn::blocking_pool:
      return spawn_blocking(app, call, command);
  }
}

}  // namespace torvane::app
