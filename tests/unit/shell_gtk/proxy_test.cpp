/*
 * Feeds made-up environments to proxy_plan through a lookup function, so the process's real
 * variables play no part.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/gtk/proxy.hpp"

using namespace torvane::shell::gtk;

namespace {
// The map is captured by value, so the lookup outlives the argument.
auto env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}
}  // namespace

TEST(ProxyPlan, NoProxyInTheEnvironmentLeavesTheEngineAlone) {
  EXPECT_FALSE(proxy_plan(env_of({})));
  // A blank value counts as unset, and no_proxy alone makes no plan.
  EXPECT_FALSE(proxy_plan(env_of({{"https_proxy", "  "}, {"no_proxy", "example.org"}})));
}

TEST(ProxyPlan, LoopbackIsAlwaysReachedDirectly) {
  // Entries of no_proxy are trimmed and empty ones dropped; they follow the three loopback names.
  auto plan = proxy_plan(env_of({{"HTTPS_PROXY", "http://proxy:3128"}, {"no_proxy", " intra.example , ,x"}}));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->https_proxy, "http://proxy:3128");
  EXPECT_EQ(plan->http_proxy, "");
  EXPECT_EQ(plan->ignore_hosts, (std::vector<std::string>{"127.0.0.1", "localhost", "::1", "intra.example", "x"}));
}

TEST(ProxyPlan, LowerCaseNamesWin) {
  auto plan = proxy_plan(env_of({{"http_proxy", "http://a:1"}, {"HTTP_PROXY", "http://b:2"}, {"all_proxy", "socks://c:3"}}));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->http_proxy, "http://a:1");
  EXPECT_EQ(plan->default_proxy, "socks://c:3");
}
