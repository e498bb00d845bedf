#pragma once
// Starting a desktop program that lives on by itself (a browser, a file
// manager): nobody waits for it.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace torvane::platform {

// Starts the program (searched in PATH) with standard input from the null
// device and returns at once; a thread of its own reaps it when it ends. The
// error is the system's text for a program that could not be started.
Status start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace torvane::platform
