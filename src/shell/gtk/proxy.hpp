#pragma once
// The engine's proxy settings: the system's proxy from the environment, with
// the loopback hosts always reached directly (the daemon and Browser Web
// servers run there).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvane::shell::gtk {

struct ProxyPlan {
  std::string default_proxy;  // may be empty
  std::string http_proxy;     // for http: addresses, may be empty
  std::string https_proxy;    // for https: addresses, may be empty
  std::vector<std::string> ignore_hosts;
};

// nullopt when the environment names no proxy: the engine's defaults stand.
std::optional<ProxyPlan> proxy_plan(const std::function<std::optional<std::string>(const char*)>& getenv);

// Applies proxy_plan(real environment) to the default web context.
void apply_proxy_settings();

}  // namespace torvane::shell::gtk
