#pragma once
// The command access table and the authority that decides the page's calls of
// the shell's plugin commands.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace torvane::config {

// Glob pattern over a whole window or web-view label (*, ?, **, [classes]),
// compiled once.
class LabelPattern {
 public:
  explicit LabelPattern(std::string_view text);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct CallOrigin {
  bool local = true;
  std::string url;  // the page's address when remote
  static CallOrigin Local() { return {true, {}}; }
  static CallOrigin Remote(std::string url) { return {false, std::move(url)}; }
};

struct GrantContext {
  bool local = true;
  std::string url_pattern;  // for remote grants
};

struct CommandGrant {
  GrantContext context;
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
  std::optional<std::uint64_t> scope_ref;
};

struct ScopeRecord {
  std::vector<json> allow;
  std::vector<json> deny;
};

struct CommandAccessTable {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, ScopeRecord> command_scopes;
  std::map<std::string, ScopeRecord> global_scopes;
  bool checks_own_commands = false;
};

struct Permission {
  std::string identifier;  // for example "allow-version"
  std::string description;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;  // for example "default"
  std::string description;
  std::vector<std::string> permissions;
};

struct PluginManifest {
  std::string key;  // "core:window", "notification", …
  std::optional<PermissionSet> default_permission;
  std::vector<Permission> permissions;
  std::vector<PermissionSet> permission_sets;
};

class AccessAuthority {
 public:
  AccessAuthority(std::vector<PluginManifest> manifests, CommandAccessTable table);

  // Grants that allow the call, or nullopt.
  std::optional<std::vector<const CommandGrant*>> resolve_command_access(
      std::string_view key, std::string_view window_label, std::string_view webview_label,
      const CallOrigin& origin) const;

  bool checks_own_commands() const { return table_.checks_own_commands; }
  const CommandAccessTable& table() const { return table_; }
  const std::vector<PluginManifest>& plugin_manifests() const { return manifests_; }

 private:
  std::vector<PluginManifest> manifests_;
  CommandAccessTable table_;
  mutable std::mutex mutex_;
};

std::vector<PluginManifest> plugin_manifests();
CommandAccessTable command_access_table();

}  // namespace torvane::config
