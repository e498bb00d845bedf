#pragma once
// The command handler for the program's own commands: the call's row of the
// command table, run the way the row says.
#include <string_view>

#include "app/dispatch/command.hpp"
#include "shell/app.hpp"

namespace torvane::app {

// The program's command table (command_table.cpp), in its order; built once,
// never changed.
const CommandTable& command_table();

// Handles one call from the embedded page with the program's table. Returns
// false, leaving the call unanswered, when the name is none of the commands
// (compared whole and case-sensitively). Otherwise the call is answered
// exactly once: before returning for commands that run now, or later by the
// command's task.
bool dispatch_invoke(shell::App& app, shell::Invoke& call);

// The same with a given table. A task copies its row's parameters and body,
// so the table need only outlive the call to this function.
bool dispatch_invoke(shell::App& app, shell::Invoke& call, const CommandTable& table);

// The blocking job behind desktop_device_identity.
inline constexpr BlockingJob kDeviceIdentityJob{"read_device_identity", "device_identity_unavailable"};

}  // namespace torvane::app
