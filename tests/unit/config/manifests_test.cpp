/*
 * Checks the plugin manifests and the command access table, first apart and then against each
 * other. Each permission is held to a naming rule that ties its identifier to one command, and the
 * default sets are checked to name permissions that exist. The key test then turns the default
 * sets into command keys and compares them with the stored table. A command added to a default set
 * therefore needs a table entry too, and the fixed counts in several tests must follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/access.hpp"

namespace torvane::config {
namespace {

// Returns a reference into the given vector, so the vector has to outlive its use. A missing key
// throws, which ends the test with a readable message instead of dereferencing end().
const PluginManifest& manifest(const std::vector<PluginManifest>& all, std::string_view key) {
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& m) { return m.key == key; });
  if (it == all.end()) throw std::runtime_error("no manifest " + std::string(key));
  return *it;
}

// Takes its argument by value and changes that copy, so the command name of the caller keeps its
// underscores: "shell_version" gives "shell-version".
std::string hyphenated(std::string s) {
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// "core:window" + "title" -> "plugin:window|title".
std::string command_key(std::string_view manifest_key, std::string_view command) {
  // Five is the length of "core:". Keys without that prefix pass unchanged, so "updater" and
  // "download" give "plugin:updater|download".
  if (manifest_key.starts_with("core:")) manifest_key.remove_prefix(5);
  return "plugin:" + std::string(manifest_key) + "|" + std::string(command);
}

class Manifests : public ::testing::Test {
 protected:
  std::vector<PluginManifest> all = plugin_manifests();
};

TEST_F(Manifests, KeysCountsAndDefaultSetSizes) {
  // The permissions column counts allow and deny entries together, so 30 for core:app means 15
  // commands, of which 8 are in its default set.
  struct Expected {
    const char* key;
    std::size_t permissions;
    std::size_t default_members;
  };
  const Expected expected[] = {
      {"core", 0, 9},          {"core:app", 30, 8},      {"core:event", 8, 4},
      {"core:image", 10, 5},   {"core:menu", 44, 22},    {"core:path", 16, 8},
      {"core:resources", 2, 1}, {"core:tray", 24, 12},   {"core:webview", 36, 4},
      {"core:window", 156, 28}, {"notification", 32, 16}, {"process", 4, 2},
      {"shell", 10, 1},        {"updater", 8, 4},
  };
  // Fatal, because the loop reads both lists with one index.
  ASSERT_EQ(all.size(), std::size(expected));
  std::size_t total = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(all[i].key, expected[i].key);  // byte order of keys
    EXPECT_EQ(all[i].permissions.size(), expected[i].permissions);
    // Has to be fatal, since the following lines dereference the optional.
    ASSERT_TRUE(all[i].default_permission.has_value());
    EXPECT_EQ(all[i].default_permission->identifier, "default");
    EXPECT_TRUE(all[i].default_permission->description.empty());
    EXPECT_EQ(all[i].default_permission->permissions.size(), expected[i].default_members);
    EXPECT_TRUE(all[i].permission_sets.empty());
    EXPECT_FALSE(all[i].scope_schema.has_value());
    total += all[i].permissions.size();
  }
  // The sum of the permissions column above; changing a row means changing this number as well.
  EXPECT_EQ(total, 380u);
}

TEST_F(Manifests, EveryPermissionFollowsTheNamingRule) {
  for (const auto& m : all) {
    SCOPED_TRACE(m.key);
    // The vectors keep repeated identifiers while the sets collapse repeated commands. The
    // difference is used below to find duplicates.
    std::vector<std::string> allow_ids, deny_ids;
    std::set<std::string> allowed_commands, denied_commands;
    for (const auto& p : m.permissions) {
      SCOPED_TRACE(p.identifier);
      EXPECT_TRUE(p.description.empty());
      EXPECT_FALSE(p.scope_allow || p.scope_deny || p.platforms);
      EXPECT_EQ(p.version, 0u);
      if (p.identifier.starts_with("allow-")) {
        // Fatal, because the name check reads element 0.
        ASSERT_EQ(p.allow.size(), 1u);
        EXPECT_TRUE(p.deny.empty());
        EXPECT_EQ(p.identifier, "allow-" + hyphenated(p.allow[0]));
        allow_ids.push_back(p.identifier);
        allowed_commands.insert(p.allow[0]);
      } else {
        ASSERT_TRUE(p.identifier.starts_with("deny-"));
        ASSERT_EQ(p.deny.size(), 1u);
        EXPECT_TRUE(p.allow.empty());
        EXPECT_EQ(p.identifier, "deny-" + hyphenated(p.deny[0]));
        deny_ids.push_back(p.identifier);
        denied_commands.insert(p.deny[0]);
      }
    }
    EXPECT_EQ(allowed_commands, denied_commands);  // each command both ways
    // Fifteen commands must give 30 identifiers. With an identical entry stored twice, the vectors
    // would hold 31 while the set still held 15.
    EXPECT_EQ(allow_ids.size() + deny_ids.size(), 2 * allowed_commands.size());
    // Plain string order, which also puts the allow entries before the deny entries.
    EXPECT_TRUE(std::is_sorted(m.permissions.begin(), m.permissions.end(),
                               [](const auto& a, const auto& b) { return a.identifier < b.identifier; }));
    // With no hyphen in a command name, swapping underscores for hyphens can be undone, so two
    // commands of one manifest cannot end up with the same identifier.
    for (const auto& c : allowed_commands) {
      EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](char ch) { return (ch >= 'a' && ch <= 'z') || ch == '_'; }))
          << c;
    }
  }
}

TEST_F(Manifests, SpecificNamesAndOrders) {
  const auto& core = manifest(all, "core");
  EXPECT_TRUE(core.permissions.empty());
  // The default set is compared as a list, so its order counts; unlike the permissions, it is not
  // sorted by name.
  EXPECT_EQ(core.default_permission->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  const auto& app = manifest(all, "core:app");
  EXPECT_EQ(app.default_permission->permissions[0], "allow-version");
  EXPECT_EQ(app.default_permission->permissions[1], "allow-name");
  EXPECT_EQ(app.default_permission->permissions[2], "allow-shell-version");
  ASSERT_NE(app.find_permission("deny-shell-version"), nullptr);
  EXPECT_EQ(app.find_permission("deny-shell-version")->deny, std::vector<std::string>{"shell_version"});
  // The pointer stays valid after the call because manifest returns a reference into the fixture's
  // own vector, not a temporary.
  const auto* nsapp = manifest(all, "core:menu").find_permission("allow-set-as-windows-menu-for-nsapp");
  ASSERT_NE(nsapp, nullptr);
  EXPECT_EQ(nsapp->allow, std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_NE(manifest(all, "core:event").find_permission("allow-emit"), nullptr);
  EXPECT_EQ(manifest(all, "core:event").find_permission("allow-missing"), nullptr);
  // One identifier, several manifests, separate permissions.
  for (const char* key : {"core:image", "core:menu", "core:tray"}) {
    ASSERT_NE(manifest(all, key).find_permission("allow-new"), nullptr) << key;
  }
}

TEST_F(Manifests, DefaultSetsNameOnlyOwnAllowPermissions) {
  for (const auto& m : all) {
    // The members of core are references such as "core:path:default" to the sets of other
    // manifests, so the rule does not apply to it.
    if (m.key == "core") continue;
    for (const auto& member : m.default_permission->permissions) {
      EXPECT_TRUE(member.starts_with("allow-")) << m.key << " " << member;
      EXPECT_NE(m.find_permission(member), nullptr) << m.key << " " << member;
    }
  }
}

// The table is stored ready-made; here it is derived from the manifests'
// default sets to show the two agree.
TEST_F(Manifests, TableIsTheDefaultSetsPlusTheTwoDragCommands) {
  std::set<std::string> derived;
  // A fatal check inside a lambda leaves just the lambda, not the test. The failure is still
  // recorded, and the key comparison at the end runs on an incomplete set.
  auto add_default_set = [&](const PluginManifest& m) {
    for (const auto& id : m.default_permission->permissions) {
      const Permission* p = m.find_permission(id);
      ASSERT_NE(p, nullptr) << m.key << " " << id;
      for (const auto& command : p->allow) derived.insert(command_key(m.key, command));
    }
  };
  for (const auto& ref : manifest(all, "core").default_permission->permissions) {
    ASSERT_TRUE(ref.ends_with(":default")) << ref;
    // Cuts the ending off to get the manifest key: "core:path:default" becomes "core:path".
    add_default_set(manifest(all, ref.substr(0, ref.size() - std::string(":default").size())));
  }
  // These four are not referenced by the core set, so they are added by name.
  for (const char* key : {"notification", "process", "shell", "updater"}) add_default_set(manifest(all, key));
  // The core plugins contribute 92 default members and these four 23. Reaching 115 in a set also
  // shows that no two members produced the same key.
  EXPECT_EQ(derived.size(), 115u);

  const auto& window = manifest(all, "core:window");
  // Neither command is in the default set of core:window, so they are added one by one and bring
  // 115 up to 117.
  for (const char* id : {"allow-start-dragging", "allow-start-resize-dragging"}) {
    const Permission* p = window.find_permission(id);
    ASSERT_NE(p, nullptr);
    derived.insert(command_key(window.key, p->allow.at(0)));
  }

  const CommandAccessTable table = command_access_table();
  std::set<std::string> keys;
  for (const auto& [key, grants] : table.allowed) keys.insert(key);
  EXPECT_EQ(keys.size(), 117u);
  // Compares the keys themselves, so one missing and one surplus entry cannot cancel out as they
  // would in a count.
  EXPECT_EQ(keys, derived);
}

TEST(CommandAccessTable, EveryKeyHasOneLocalGrantForMain) {
  const CommandAccessTable table = command_access_table();
  ASSERT_EQ(table.allowed.size(), 117u);
  for (const auto& [key, grants] : table.allowed) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(key.starts_with("plugin:"));
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].context.local);
    // Fatal, because the next line reads the first pattern.
    ASSERT_EQ(grants[0].window_patterns.size(), 1u);
    EXPECT_EQ(grants[0].window_patterns[0].text(), "main");
    // Without webview patterns, the window label alone decides; a webview called main inside
    // another window gains nothing.
    EXPECT_TRUE(grants[0].webview_patterns.empty());
    EXPECT_FALSE(grants[0].scope_ref.has_value());
  }
  // With no denials stored, a configured command is refused just for lack of a matching grant.
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_TRUE(table.global_scopes.empty());
  EXPECT_FALSE(table.checks_own_commands);
}

}  // namespace
}  // namespace torvane::config
