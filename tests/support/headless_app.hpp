#pragma once
// A headless application built with the program's real configuration (the
// embedded asset table left empty), as the tests of commands and plugin sets
// need it.
#include "config/context.hpp"
#include "shell/headless/headless.hpp"

namespace torvane::shell::headless {

HeadlessApp make_app();

}  // namespace torvane::shell::headless
