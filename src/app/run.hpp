#pragma once

namespace torvane::app {

// Assembles the application and runs its event loop; never returns.
[[noreturn]] void run();

}  // namespace torvane::app
