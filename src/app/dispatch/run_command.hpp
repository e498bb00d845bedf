#pragma once
// How the dispatcher carries out one row: at once on the calling thread, or
// as a detached task on the application's run time that owns the call, reads
// the parameters, runs the body (on a worker, or on the blocking pool) and
// answers from a worker thread.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "app/dispatch/command.hpp"
#include "base/runtime.hpp"
#include "shell/app.hpp"

namespace torvane::app {

// Runs the call's row. A row that runs now has answered when this returns,
// argument errors included; otherwise the call has moved into the task,
// which answers it (argument errors too) exactly once. A task whose row
// throws fails the call with the shell's text for that (shell/call_failure.hpp).
void run_command(shell::App& app, shell::Invoke& call, const Command& command);

// How the run time describes a job that ended abnormally: its name and, when
// there is one, the message it ended with.
std::string describe_failed_job(std::string_view job, std::exception_ptr failure);

// For a task body that waits on the blocking pool itself: runs the job there
// and hands its outcome to done, or, when the job throws, the shell's failure
// text for the command.
void run_on_blocking_pool(Runtime& runtime, std::string_view command, std::function<Reply()> job, Done done);

}  // namespace torvane::app
