#pragma once
// The command handler for the program's own 32 commands.
#include <span>
#include <string_view>

#include "app/dispatch/bodies.hpp"
#include "shell/app.hpp"

namespace torvane::app {

// Handles one call from the embedded page with the installed bodies. Returns
// false, leaving the call unanswered, when the name is none of the commands
// (compared whole and case-sensitively). Otherwise the call is answered
// exactly once: before returning for commands that run now, or later by the
// command's task.
bool dispatch_invoke(shell::App& app, shell::Invoke& call);

// The same with a given set of bodies (which must outlive the call's tasks
// only as far as the task copies them: each task copies its body).
bool dispatch_invoke(shell::App& app, shell::Invoke& call, const Bodies& bodies);

struct CommandInfo {
  std::string_view name;
  bool runs_as_task;
};

// The command table, in its order.
std::span<const CommandInfo> command_table();

}  // namespace torvane::app
