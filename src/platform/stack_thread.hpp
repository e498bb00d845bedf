#pragma once
// A thread with a stack of a given size, for work that needs more than the
// system's default.
#include <cstddef>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace torvane::platform {

// Runs fn on a new thread called `name` with `stack_bytes` of stack and waits
// for it to end. The error is the system's text when no such thread can be made.
Status run_on_stack_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> fn);

}  // namespace torvane::platform
