#include <algorithm>

#include "config/access.hpp"

namespace torvane::config {

LabelPattern::LabelPattern(std::string_view text)
    : text_(text), tokens_(glob::compile(text, glob::Syntax::Full)) {}

bool LabelPattern::matches(std::string_view label) const { return glob::matches(tokens_, label); }

bool GrantContext::accepts(const CallOrigin& origin) const {
  if (local || origin.local) return local && origin.local;
  // Remote grants are rare and none is configured: compiling per check keeps
  // the grant a plain record.
  return glob::matches(glob::compile(url_pattern, glob::Syntax::StarOnly), origin.url);
}

const Permission* PluginManifest::find_permission(std::string_view identifier) const {
  auto it = std::lower_bound(permissions.begin(), permissions.end(), identifier,
                             [](const Permission& p, std::string_view id) { return p.identifier < id; });
  return it != permissions.end() && it->identifier == identifier ? &*it : nullptr;
}

AccessAuthority::AccessAuthority(std::vector<PluginManifest> manifests, CommandAccessTable table)
    : manifests_(std::move(manifests)), table_(std::move(table)) {}

std::optional<std::vector<const CommandGrant*>> AccessAuthority::resolve_command_access(
    std::string_view key, std::string_view window_label, std::string_view webview_label,
    const CallOrigin& origin) const {
  // Nothing here changes after construction, so calls from any thread may
  // resolve at once. A denial wins over any grant for the same key.
  if (table_.denied.find(key) != table_.denied.end()) return std::nullopt;
  auto it = table_.allowed.find(key);
  if (it == table_.allowed.end()) return std::nullopt;

  auto any_matches = [](const std::vector<LabelPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const LabelPattern& p) { return p.matches(label); });
  };
  std::vector<const CommandGrant*> grants;
  for (const CommandGrant& grant : it->second) {
    if (!grant.context.accepts(origin)) continue;
    if (any_matches(grant.webview_patterns, webview_label) ||
        any_matches(grant.window_patterns, window_label)) {
      grants.push_back(&grant);
    }
  }
  if (grants.empty()) return std::nullopt;
  return grants;
}

}  // namespace torvane::config
