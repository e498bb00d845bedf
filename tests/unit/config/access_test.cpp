/*
 * Checks which calls the access authority grants, given a command key, a window label, a webview
 * label and the origin of the call. The first test runs against the configured manifests and
 * table; the fixture tests use a small hand-built table for cases the configured one does not
 * contain, such as denials, webview patterns and remote grants. An allowed call yields pointers to
 * the matching grants inside the authority's own table, and a refused one yields an empty
 * optional. The tests therefore compare addresses as well as outcomes, which works while the
 * authority is alive.
 */
#include <gtest/gtest.h>

#include "config/access.hpp"

namespace torvane::config {
namespace {

// One row of the table test. The text in what is used for the failure message; the other members
// are the question and its expected answer.
struct Decision {
  const char* what;
  std::string key;
  std::string window;
  CallOrigin origin;
  bool allowed;
};

TEST(CommandAccess, ConfiguredTableDecisions) {
  AccessAuthority authority(plugin_manifests(), command_access_table());
  const auto local = CallOrigin::Local();
  // The address itself is of no account here: the configured grants are all local, so a remote
  // origin is refused even in window main.
  const auto remote = CallOrigin::Remote("https://elsewhere.example/");
  const Decision cases[] = {
      {"version from main", "plugin:app|version", "main", local, true},
      {"shell version from main", "plugin:app|shell_version", "main", local, true},
      {"version from a sign-in window", "plugin:app|version", "cloud-auth-1", local, false},
      {"version from the first sign-in window", "plugin:app|version", "cloud-auth", local, false},
      {"version from a foreign page in main", "plugin:app|version", "main", remote, false},
      {"set_title has no key", "plugin:window|set_title", "main", local, false},
      {"execute has no key", "plugin:shell|execute", "main", local, false},
      {"app_hide has no key", "plugin:app|app_hide", "main", local, false},
      {"key in another case", "plugin:App|version", "main", local, false},
      {"key with trailing blank", "plugin:app|version ", "main", local, false},
      {"start_dragging outside every set", "plugin:window|start_dragging", "main", local, true},
      {"start_resize_dragging", "plugin:window|start_resize_dragging", "main", local, true},
      {"drag region double click", "plugin:window|internal_toggle_maximize", "main", local, true},
      {"updater download", "plugin:updater|download", "main", local, true},
      {"shell open", "plugin:shell|open", "main", local, true},
      {"resources close", "plugin:resources|close", "main", local, true},
      {"window Main", "plugin:app|version", "Main", local, false},
      {"window main-2", "plugin:app|version", "main-2", local, false},
      {"window mainwindow", "plugin:app|version", "mainwindow", local, false},
      {"own command is not in the table", "daemon_info", "main", local, false},
      {"empty key", "", "main", local, false},
  };
  for (const auto& c : cases) {
    // The window label is passed as the webview label too, so these rows describe a window whose
    // webview carries the same name.
    auto grants = authority.resolve_command_access(c.key, c.window, c.window, c.origin);
    EXPECT_EQ(grants.has_value(), c.allowed) << c.what;
    if (grants) {
      // This must be fatal, since front() on an empty list would be undefined.
      ASSERT_EQ(grants->size(), 1u) << c.what;
      // Compares addresses, not contents: the result has to point at the stored grant itself. The
      // call to at() would throw for a key the table does not hold, but this line is reached just
      // for granted keys.
      EXPECT_EQ(grants->front(), &authority.table().allowed.at(c.key).front()) << c.what;
    }
  }
}

// Builds a grant from plain strings; each string becomes a label pattern, so "*" and "view-*" work
// as wildcards. An empty list leaves that side of the grant without a pattern.
CommandGrant grant(GrantContext context, std::vector<std::string> windows,
                   std::vector<std::string> webviews) {
  CommandGrant g;
  g.context = std::move(context);
  for (const auto& w : windows) g.window_patterns.emplace_back(w);
  for (const auto& w : webviews) g.webview_patterns.emplace_back(w);
  return g;
}

// A hand-built table with the shapes the configured one lacks.
class HandBuiltTable : public ::testing::Test {
 protected:
  // Static, so that it can run as part of the initializer of authority without using the fixture
  // object while it is still being built.
  static CommandAccessTable table() {
    CommandAccessTable t;
    t.allowed["plugin:x|both"].push_back(grant(GrantContext::Local(), {"*"}, {}));
    t.denied["plugin:x|both"].push_back(grant(GrantContext::Local(), {"*"}, {}));
    // Window and webview patterns are disjoint here, so a test can satisfy one without the other.
    t.allowed["plugin:x|by_webview"].push_back(grant(GrantContext::Local(), {"other"}, {"view-*"}));
    t.allowed["plugin:x|remote"].push_back(
        grant(GrantContext::Remote("https://app.example/*"), {"main"}, {}));
    // Three grants under one key: for window main the first and third match and the second does
    // not, which shows both filtering and order.
    t.allowed["plugin:x|several"].push_back(grant(GrantContext::Local(), {"main"}, {}));
    t.allowed["plugin:x|several"].push_back(grant(GrantContext::Local(), {"side"}, {}));
    t.allowed["plugin:x|several"].push_back(grant(GrantContext::Local(), {"m*"}, {}));
    t.allowed["plugin:x|no_patterns"].push_back(grant(GrantContext::Local(), {}, {}));
    return t;
  }
  // The manifest list is empty, so decisions for these keys come from the table alone.
  AccessAuthority authority{{}, table()};

  // The returned pointers lead into authority, so they stay usable for the length of one test.
  std::optional<std::vector<const CommandGrant*>> ask(const char* key, const char* window,
                                                      const char* webview, const CallOrigin& origin) {
    return authority.resolve_command_access(key, window, webview, origin);
  }
};

// Both entries match every window with the same local context, so the refusal can come just from
// the denial taking precedence.
TEST_F(HandBuiltTable, DeniedOverridesAllowed) {
  EXPECT_FALSE(ask("plugin:x|both", "main", "main", CallOrigin::Local()));
}

// Either side is enough: view-7 matches "view-*" although window main does not match "other", and
// window other matches although webview main does not. With main on both sides nothing matches.
TEST_F(HandBuiltTable, WebviewPatternAloneIsEnough) {
  auto grants = ask("plugin:x|by_webview", "main", "view-7", CallOrigin::Local());
  ASSERT_TRUE(grants);
  EXPECT_EQ(grants->size(), 1u);
  EXPECT_FALSE(ask("plugin:x|by_webview", "main", "main", CallOrigin::Local()));
  EXPECT_TRUE(ask("plugin:x|by_webview", "other", "main", CallOrigin::Local()));
}

// Context and label must both fit. The calls after the first each break one condition: a foreign
// address, a local origin, and window side instead of main.
TEST_F(HandBuiltTable, RemoteGrantNeedsRemoteOriginItsPatternAccepts) {
  EXPECT_TRUE(ask("plugin:x|remote", "main", "main", CallOrigin::Remote("https://app.example/p")));
  EXPECT_FALSE(ask("plugin:x|remote", "main", "main", CallOrigin::Remote("https://evil.example/")));
  EXPECT_FALSE(ask("plugin:x|remote", "main", "main", CallOrigin::Local()));
  EXPECT_FALSE(ask("plugin:x|remote", "side", "side", CallOrigin::Remote("https://app.example/p")));
}

TEST_F(HandBuiltTable, OnlyMatchingGrantsInStoredOrder) {
  auto grants = ask("plugin:x|several", "main", "main", CallOrigin::Local());
  ASSERT_TRUE(grants);
  // A reference, not a copy, because the addresses of its elements are compared below.
  const auto& stored = authority.table().allowed.at("plugin:x|several");
  ASSERT_EQ(grants->size(), 2u);
  EXPECT_EQ((*grants)[0], &stored[0]);
  EXPECT_EQ((*grants)[1], &stored[2]);
}

// Empty pattern lists match no label; they do not mean "any window".
TEST_F(HandBuiltTable, GrantWithoutPatternsAllowsNothing) {
  EXPECT_FALSE(ask("plugin:x|no_patterns", "main", "main", CallOrigin::Local()));
}

}  // namespace
}  // namespace torvane::config
