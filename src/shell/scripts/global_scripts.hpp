#pragma once
#include <string_view>
#include <vector>

namespace torvane::shell {

// The five global API scripts, in the order they are installed in every web
// view's main frame: the shell's internals object, then the page-side
// interfaces of the notification, process, shell and updater sets.
const std::vector<std::string_view>& global_api_scripts();

// The world of the page's web view in which the bridge's relay runs and the
// native message handler exists; the page's own scripts run in another.
inline constexpr const char* kBridgeWorld = "torvane-bridge";
// The relay: it hands the calls of the top frame's internals object to the
// native message handler, with the address of the frame's document.
std::string_view bridge_relay_script();

}  // namespace torvane::shell
