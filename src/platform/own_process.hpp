#pragma once
// This process's own command line, and starting it again.
#include <string>
#include <vector>

namespace torvane::platform {

// The arguments this process was started with, the program's name first.
std::vector<std::string> own_command_line();

// Replaces this process with a new run of its own executable with the given
// arguments. Returns only when that fails, with the system's text.
std::string exec_own_executable(const std::vector<std::string>& args);

}  // namespace torvane::platform
