/*
 * Looks a variable up with getenv and returns its own copy, which later environment changes cannot
 * alter.
 */
#include "base/environment.hpp"

#include <cstdlib>

#include "base/text.hpp"

namespace torvane {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !text::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace torvane
