#pragma once
// Random bytes straight from the kernel's random source.
#include <cstddef>
#include <cstdint>

namespace torvane::platform {

// Fills out with len bytes from getrandom(2); ends the process when the
// system cannot supply them (a secret must never be predictable).
void system_random_bytes(std::uint8_t* out, std::size_t len);

}  // namespace torvane::platform
