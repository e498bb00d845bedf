#pragma once
// How the dispatcher carries out one row: at once on the calling thread, or
// as a detached task on the application's run time that owns the call, reads
// the parameters, runs the body (on a worker, or on the blocking pool) and
// answers from a worker thread.
#include <exception>
#include <string>
#include <string_view>

#include "app/dispatch/command.hpp"
#include "shell/app.hpp"

namespace torvane::app {

// Runs the call's row. A row that runs now has answered when this returns,
// argument errors included; otherwise the call has moved into the task,
// which answers it (argument errors too) exactly once.
void run_command(shell::App& app, shell::Invoke& call, const Command& command);

// How the run time describes a job that ended abnormally: its name and, when
// there is one, the message it ended with.
std::string describe_failed_job(std::string_view job, std::exception_ptr failure);

}  // namespace torvane::app
