/*
 * Fills a buffer from getrandom, which may deliver less than asked or be interrupted, so the loop
 * goes on until len reaches zero.
 */
#include "platform/system_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace torvane::platform {

void system_random_bytes(std::uint8_t* out, std::size_t len) {
  while (len > 0) {
    ssize_t n = ::getrandom(out, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    out += n;
    len -= static_cast<std::size_t>(n);
  }
}

}  // namespace torvane::platform
