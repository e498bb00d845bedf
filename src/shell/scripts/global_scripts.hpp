#pragma once
#include <string_view>
#include <vector>

namespace torvane::shell {

// The five global API scripts, in the order they are installed in every web
// view's main frame: the shell's internals object, then the page-side
// interfaces of the notification, process, shell and updater sets.
const std::vector<std::string_view>& global_api_scripts();

}  // namespace torvane::shell
