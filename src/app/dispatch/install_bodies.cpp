// The one place where the subsystems' command bodies are plugged in: one line
// per command, replacing the pending body (see bodies.hpp). Link the
// subsystem's library in CMakeLists.txt beside this file.
#include "app/dispatch/bodies.hpp"

namespace torvane::app {

void install_bodies(Bodies& bodies) {
  (void)bodies;
}

}  // namespace torvane::app
