/*
 * Carries out one command row: reads its parameters, then gives its body a Done that answers the
 * call through the shared responder. run_command chooses the thread by the row's runs value. The
 * two spawned ways first move the call to the heap, because the task can outlast the caller's
 * reference. For a blocking row the reply makes three hops: a worker reads the parameters, a pool
 * thread runs the body, and a worker answers.
 */
#include "app/dispatch/run_command.hpp"

#include <memory>
#include <utility>

#include "shell/call_failure.hpp"

namespace torvane::app {

namespace {

// The Done shares ownership of the responder, so a body may keep it and call it after the Invoke
// is gone.
Done answer_to(std::shared_ptr<shell::Responder> responder) {
  return [responder = std::move(responder)](Reply outcome) { answer(*responder, std::move(outcome)); };
}

// An exception thrown while a row runs now reaches the shell's handler, which
// fails the call with it.
void run_now(shell::App& app, shell::Invoke& call, const Command& command) {
  auto values = read_params(CallContext(app, call), command.params);
  if (!values) return call.responder->reject(values.error());
  command.body(std::move(values).value(), answer_to(call.responder));
}

// A task's own exception would end the worker thread, and with it the
// program: the task fails its call instead.
void spawn_task(shell::App& app, shell::Invoke& call, const Command& command) {
  // The task takes over the call and copies params and body, so it needs neither reference later;
  // app is held by reference and must outlive the task.
  auto owned = std::make_shared<shell::Invoke>(std::move(call));
  app.runtime().spawn([&app, owned, params = command.params, body = command.body] {
    shell::answering_exceptions(owned->responder.get(), owned->command, [&] {
      auto values = read_params(CallContext(app, *owned), params);
      if (!values) return owned->responder->reject(values.error());
      body(std::move(values).value(), answer_to(owned->responder));
    });
  });
}

void spawn_blocking(shell::App& app, shell::Invoke& call, const Command& command) {
  auto owned = std::make_shared<shell::Invoke>(std::move(call));
  Runtime& runtime = app.runtime();
  runtime.spawn([&app, &runtime, owned, params = command.params, body = command.body, job = command.job] {
    shell::answering_exceptions(owned->responder.get(), owned->command, [&] {
      auto values = read_params(CallContext(app, *owned), params);
      if (!values) return owned->responder->reject(values.error());
      // The job holds a thread of the blocking pool, never a worker; the
      // answer goes back to a worker once it is known.
      auto responder = owned->responder;
      (void)runtime.spawn_blocking([&runtime, responder, body, job, values = std::move(values).value()]() mutable {
        Reply outcome;
        try {
          // This Done writes to a local by reference, so a blocking body has to call it before
          // returning.
          body(std::move(values), [&outcome](Reply r) { outcome = std::move(r); });
        } catch (...) {
          // answering_exceptions guards only the worker's part; a throw on the pool thread becomes
          // an error reply here.
          outcome = err(std::string(job.unavailable_text) + ": " +
                        describe_failed_job(job.name, std::current_exception()));
        }
        runtime.spawn([responder, outcome = std::move(outcome)]() mutable { answer(*responder, std::move(outcome)); });
      });
    });
  });
}

}  // namespace

std::string describe_failed_job(std::string_view job, std::exception_ptr failure) {
  std::string text = "job " + std::string(job) + " ended abnormally";
  // A job "sync" that threw "disk full" gives: job sync ended abnormally with message "disk full".
  if (auto message = shell::exception_message(failure)) text += " with message \"" + *message + "\"";
  return text;
}

// Copies command, since the view may not last until the job runs. done is called on the pool
// thread, not on a worker.
void run_on_blocking_pool(Runtime& runtime, std::string_view command, std::function<Reply()> job, Done done) {
  (void)runtime.spawn_blocking([command = std::string(command), job = std::move(job), done = std::move(done)] {
    Reply outcome;
    try {
      outcome = job();
    } catch (...) {
      outcome = err(shell::call_failure_text(command, std::current_exception()));
    }
    done(std::move(outcome));
  });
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
