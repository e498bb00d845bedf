/*
 * Refuses a known command by answering its Done channel with an error.
 */
#include "app/dispatch/command.hpp"

namespace torvane::app {

Body unavailable_body(std::string_view name) {
  // The closure owns its text, so it can outlive name.
  return [text = "Command " + std::string(name) + " is not available in this build yet"](ParamValues&&, Done done) {
    done(Reply(err(text)));
  };
}

}  // namespace torvane::app
