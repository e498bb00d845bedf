#pragma once
// The command access table and the authority that decides the page's calls of
// the shell's plugin commands.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "config/glob.hpp"
#include "shell/context.hpp"

namespace torvane::config {

// Glob pattern over a whole window or web-view label (*, ?, **, [classes]),
// compiled once. Case-sensitive; "**" is the same as "*"; "[!...]" negates a
// class; a "[" that is never closed stands for itself.
class LabelPattern {
 public:
  explicit LabelPattern(std::string_view text);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<glob::Token> tokens_;
};

using shell::CallOrigin;

// Where a grant applies: pages of the application's own origin, or remote
// pages whose address the URL pattern accepts. The remote pattern is a plain
// wildcard over the whole address: "*" stands for any run of characters and
// every other character for itself (no configured grant is remote).
struct GrantContext {
  bool local = true;
  std::string url_pattern;  // for remote grants
  static GrantContext Local() { return {true, {}}; }
  static GrantContext Remote(std::string url_pattern) { return {false, std::move(url_pattern)}; }
  bool accepts(const CallOrigin& origin) const;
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

// Command key -> grants; looked up by string_view without a copy.
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct CommandAccessTable {
  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ScopeRecord> command_scopes;
  std::map<std::string, ScopeRecord> global_scopes;
  bool checks_own_commands = false;
};

struct Permission {
  std::string identifier;  // for example "allow-version"
  std::string description;  // empty: none
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
  std::optional<std::vector<json>> scope_allow;
  std::optional<std::vector<json>> scope_deny;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::uint64_t version = 0;
};

struct PermissionSet {
  std::string identifier;  // for example "default"
  std::string description;
  // Permission identifiers of the same manifest, or "<manifest key>:<set>"
  // references to another manifest's set, in their fixed order.
  std::vector<std::string> permissions;
};

struct PluginManifest {
  std::string key;  // "core:window", "notification", …
  std::optional<PermissionSet> default_permission;
  std::vector<Permission> permissions;  // in byte order of their identifiers
  std::vector<PermissionSet> permission_sets;
  std::optional<json> scope_schema;

  const Permission* find_permission(std::string_view identifier) const;
};

class AccessAuthority : public shell::CommandAccess {
 public:
  AccessAuthority(std::vector<PluginManifest> manifests, CommandAccessTable table);

  // Grants that allow the call, or nullopt.
  std::optional<std::vector<const CommandGrant*>> resolve_command_access(
      std::string_view key, std::string_view window_label, std::string_view webview_label,
      const CallOrigin& origin) const;

  bool allows(std::string_view key, std::string_view window_label, std::string_view webview_label,
              const CallOrigin& origin) const override {
    return resolve_command_access(key, window_label, webview_label, origin).has_value();
  }
  bool checks_own_commands() const override { return table_.checks_own_commands; }
  const CommandAccessTable& table() const { return table_; }
  const std::vector<PluginManifest>& plugin_manifests() const { return manifests_; }

 private:
  std::vector<PluginManifest> manifests_;
  CommandAccessTable table_;
};

// The permission manifests of the shell's plugin sets, in byte order of their keys.
std::vector<PluginManifest> plugin_manifests();
// The resolved table: each plugin command the application's own page may call,
// granted to local pages in "main".
CommandAccessTable command_access_table();

}  // namespace torvane::config
