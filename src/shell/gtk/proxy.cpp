/*
 * Reads the proxy variables of an environment into a plan and hands that plan to WebKit's default
 * web context. The planning half sees variables only through the lookup it is given, so it works
 * on any set of values; the applying half passes it the process environment and makes the WebKit
 * calls. Without a plan it leaves WebKit untouched.
 */
#include "shell/gtk/proxy.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <sstream>

#include "base/text.hpp"

namespace torvane::shell::gtk {

namespace {

std::string first_set(const std::function<std::optional<std::string>(const char*)>& getenv,
                      std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (auto v = getenv(n); v && !text::trim(*v).empty()) return std::string(text::trim(*v));
  return {};
}

}  // namespace

std::optional<ProxyPlan> proxy_plan(const std::function<std::optional<std::string>(const char*)>& getenv) {
  ProxyPlan plan;
  plan.default_proxy = first_set(getenv, {"all_proxy", "ALL_PROXY"});
  plan.http_proxy = first_set(getenv, {"http_proxy", "HTTP_PROXY"});
  plan.https_proxy = first_set(getenv, {"https_proxy", "HTTPS_PROXY"});
  // An exclusion list alone makes no plan: no_proxy is read only once some proxy is known.
  if (plan.default_proxy.empty() && plan.http_proxy.empty() && plan.https_proxy.empty()) return std::nullopt;
  plan.ignore_hosts = {"127.0.0.1", "localhost", "::1"};
  std::stringstream no_proxy(first_set(getenv, {"no_proxy", "NO_PROXY"}));
  // Empty entries are dropped, so "a.example, ,b.example" adds two hosts after the three loopback
  // ones.
  for (std::string host; std::getline(no_proxy, host, ',');) {
    std::string h(text::trim(host));
    if (!h.empty()) plan.ignore_hosts.push_back(h);
  }
  return plan;
}

void apply_proxy_settings() {
  auto plan = proxy_plan([](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  });
  if (!plan) return;
  // These pointers borrow the strings in the plan, which must stay unchanged until WebKit has been
  // given the list; the null entry ends it.
  std::vector<const char*> ignore;
  for (const auto& h : plan->ignore_hosts) ignore.push_back(h.c_str());
  ignore.push_back(nullptr);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(
      plan->default_proxy.empty() ? nullptr : plan->default_proxy.c_str(), ignore.data());
  if (!plan->http_proxy.empty())
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", plan->http_proxy.c_str());
  if (!plan->https_proxy.empty())
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https", plan->https_proxy.c_str());
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace torvane::shell::gtk
