#pragma once
// This process's own command line, and starting it again.
#include <filesystem>
#include <string>
#include <vector>

namespace torvane::platform {

// The arguments this process was started with, the program's name first.
std::vector<std::string> own_command_line();

// Replaces this process with a new run of its own executable with the given
// arguments. The executable is `program_file`, the file as it was named at
// start-up, so that a program replaced on disk since (an update) starts in its
// new form; /proc/self/exe would lead to the replaced one. Empty means the
// running image. Returns only when that fails, with the system's text.
std::string exec_own_executable(const std::filesystem::path& program_file, const std::vector<std::string>& args);

}  // namespace torvane::platform
