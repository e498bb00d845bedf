#include "app/dispatch/command_tasks.hpp"

#include <exception>

namespace torvane::app {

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

void spawn_blocking_task(shell::App& app, shell::Invoke& call, std::function<Reply()> job, std::string job_name,
                         std::string unavailable_text) {
  // The task needs nothing of the call but its answer channel.
  auto responder = call.responder;
  Runtime& runtime = app.runtime();
  runtime.spawn([&runtime, responder, job = std::move(job), job_name = std::move(job_name),
                 unavailable_text = std::move(unavailable_text)] {
    // The job holds a thread of the blocking pool, never a worker; the
    // answer goes back to a worker once it is known.
    (void)runtime.spawn_blocking([&runtime, responder, job, job_name, unavailable_text] {
      Reply outcome;
      try {
        outcome = job();
      } catch (...) {
        outcome = err(unavailable_text + ": " + describe_failed_job(job_name, std::current_exception()));
      }
      runtime.spawn([responder, outcome] { answer(*responder, outcome); });
    });
  });
}

}  // namespace torvane::app
