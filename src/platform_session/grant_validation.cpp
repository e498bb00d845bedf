/*
 * Checks a grant field by field and stops at the first rule that fails. The helpers answer yes or
 * no for identity, token and proxy URL, and validate_platform_grant turns each no into a fixed
 * text before it checks expiry, models and platform itself. Reordering the checks changes which
 * text a grant with several faults gets.
 */
#include "platform_session/grant_validation.hpp"

#include <array>
#include <chrono>

namespace torvane::platform_session {

namespace {

// The limits are inclusive: an identity of exactly 512 bytes passes, one of 513 does not.
constexpr std::size_t kMaxIdentityBytes = 512;
constexpr std::size_t kTokenBytes = 48;
constexpr std::size_t kMinProxyUrlBytes = 8;
constexpr std::size_t kMaxProxyUrlBytes = 2048;
constexpr std::size_t kMaxModels = 512;

bool is_url_safe_base64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The tenant may be empty, the user may not.
bool valid_identity(const StoredPlatformGrant& g) {
  return g.tenant_id.size() <= kMaxIdentityBytes && !g.user_id.empty() && g.user_id.size() <= kMaxIdentityBytes;
}

bool valid_token(std::string_view token) {
  auto prefix = platform_token_prefix();
  // The length is tested first, so the later accesses stay inside the text. With a prefix of four
  // letters, the underscore stands at index 4 and 43 characters remain for the loop below.
  if (token.size() != kTokenBytes || token.substr(0, prefix.size()) != prefix || token[prefix.size()] != '_')
    return false;
  for (char c : token.substr(prefix.size() + 1))
    if (!is_url_safe_base64(c)) return false;
  return true;
}

// "https://" anything, or plain "http://" to a loopback host that ends the
// text or is followed by a port, path, query or fragment.
bool valid_proxy_url(std::string_view url) {
  if (url.size() < kMinProxyUrlBytes || url.size() > kMaxProxyUrlBytes) return false;
  if (url.starts_with("https://")) return true;
  constexpr std::string_view kHttp = "http://";
  if (!url.starts_with(kHttp)) return false;
  auto rest = url.substr(kHttp.size());
  for (std::string_view host : std::array<std::string_view, 3>{"127.0.0.1", "localhost", "[::1]"}) {
    if (!rest.starts_with(host)) continue;
    auto after = rest.substr(host.size());
    if (after.empty() || std::string_view(":/?#").find(after.front()) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string_view platform_token_prefix() { return TORVANE_PLATFORM_TOKEN_PREFIX; }

Status validate_platform_grant(const StoredPlatformGrant& grant, timeutil::Clock::time_point now) {
  if (!valid_identity(grant)) return err("Invalid platform account identity");
  if (!valid_token(grant.token)) return err("Invalid platform session token");
  if (!valid_proxy_url(grant.proxy_base_url)) return err("Invalid platform proxy URL");
  // A grant whose expiry equals the current time already counts as expired. The time is rounded
  // down first, so with an expiry at 10.000 s a clock at 9.9996 s becomes 9.999 s and still
  // passes.
  auto expiry = timeutil::parse_rfc3339(grant.expires_at);
  if (!expiry) return err("Invalid platform session expiry");
  // Compared to the millisecond, in a form that holds every year a valid expiry can name.
  if (std::chrono::floor<std::chrono::milliseconds>(now) >= *expiry)
    return err("Platform session is already expired");
  // Between 1 and 512 models are accepted; the entries themselves are not examined.
  if (grant.models.empty() || grant.models.size() > kMaxModels) return err("Invalid platform model list");
  // The reader lets any JSON value through for this field, so the demand for an object is made
  // here.
  if (!grant.platform.is_object()) return err("Invalid platform entitlements");
  return {};
}

}  // namespace torvane::platform_session
