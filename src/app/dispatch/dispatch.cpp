/*
 * Finds a call's row by linear search and hands it to run_command.
 */
#include "app/dispatch/dispatch.hpp"

#include "app/dispatch/run_command.hpp"

namespace torvane::app {

bool dispatch_invoke(shell::App& app, shell::Invoke& call, const CommandTable& table) {
  for (const auto& command : table) {
    // The first match wins, so a later row with the same name never runs.
    if (command.name == call.command) {
      run_command(app, call, command);
      return true;
    }
  }
  return false;
}

bool dispatch_invoke(shell::App& app, shell::Invoke& call) { return dispatch_invoke(app, call, command_table()); }

}  // namespace torvane::app
