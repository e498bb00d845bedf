/*
 * Addresses arrive parsed, or are parsed once, and are then judged by exact comparison of scheme,
 * host, port and path. On the way in, validate_login_url accepts the login address and
 * gateway_origin reduces the parsed result to its origin. On the way back,
 * tokens_from_callback_url takes a path other than "/fail" for success, so is_loopback_result_url
 * has to be asked first. Nothing is kept between calls.
 */
#include "cloud_auth/address_rules.hpp"

#include <array>
#include <charconv>

namespace torvane::cloud_auth {

namespace {

constexpr std::string_view kLoginPath = "/auth/sso/login";
constexpr std::array<std::string_view, 2> kCallbackPaths = {"/__torvane/desktop-auth-callback",
                                                            "/auth/sso/desktop-callback"};
constexpr std::string_view kCodeKey = "torvane_auth_code";
constexpr std::array<std::string_view, 5> kConfidentialKeys = {"code", "id_token", "accessToken", "refreshToken",
                                                               "torvane_auth_code"};

std::vector<std::pair<std::string, std::string>> query_pairs(const base::Url& url) {
  if (!url.query) return {};
  return base::parse_form_pairs(*url.query);
}

std::string port_suffix(const base::Url& url) { return url.port ? ":" + std::to_string(*url.port) : std::string(); }

// An optional '+' and one or more ASCII digits, within 64 bits.
std::optional<std::uint64_t> read_lifetime(std::string_view value) {
  // from_chars takes no plus sign, so one is removed here; a second one, as in "++5", fails the
  // digit check.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  for (char c : value)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Digits alone can still be too many: 18446744073709551616 is one above the 64-bit maximum and
  // yields nothing rather than a wrapped value.
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

std::string_view strip_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "localhost" || host == "[::1]"; }

Result<base::Url> validate_login_url(std::string_view text) {
  auto parsed = base::parse_url(text);
  if (!parsed) return err("Invalid login URL: " + parsed.error());
  const base::Url& url = *parsed;
  // The host is optional, so it is tested before it is read. The path must match to the letter:
  // "/auth/sso/login/" is refused, while a query plays no part here.
  bool scheme_ok = url.scheme == "https" || (url.scheme == "http" && url.host && is_loopback_host(*url.host));
  if (!scheme_ok || url.path != kLoginPath) return err(std::string(kRouteRefusedText));
  return parsed;
}

Result<std::string> gateway_origin(const base::Url& login) {
  base::Url copy = login;
  // An empty path serialises as "/" on the special schemes.
  copy.path = copy.is_special() ? "/" : "";
  copy.query.reset();
  copy.fragment.reset();
  std::string stripped(strip_trailing_slashes(copy.href()));
  if (stripped.empty()) return err("Invalid gateway origin");
  auto reparsed = base::parse_url(stripped + "/");
  if (!reparsed) return stripped;
  if (!reparsed->host) return err("Invalid gateway host");
  // Put together from scheme, host and port alone, which leaves a user name or password in the
  // login address behind.
  return reparsed->scheme + "://" + *reparsed->host + port_suffix(*reparsed);
}

bool is_loopback_result_url(const base::Url& url, std::uint16_t port) {
  // An address without a port counts as port 80, the default of http, so it still matches a
  // receiver on that port.
  return url.host && is_loopback_host(*url.host) && url.scheme == "http" && url.port.value_or(80) == port &&
         (url.path == "/ok" || url.path == "/fail");
}

Result<SsoTokens> tokens_from_callback_url(const base::Url& url) {
  auto pairs = query_pairs(url);
  if (url.path == "/fail") {
    for (const auto& [key, value] : pairs) {
      // The first error pair decides: when it is empty the loop ends and the default text is used,
      // even if a later one is filled.
      if (key != "error") continue;
      if (!value.empty()) return err(value);
      break;
    }
    return err(std::string(kExchangeFailedText));
  }
  std::optional<std::string> access;
  std::optional<std::string> refresh;
  std::optional<std::uint64_t> lifetime;
  // Later pairs replace earlier ones, but an empty token leaves an earlier value alone. The
  // lifetime has no such guard: expiresIn=60 followed by expiresIn=x ends with no lifetime, and
  // the tokens are still returned.
  for (const auto& [key, value] : pairs) {
    if (key == "accessToken" && !value.empty()) access = value;
    if (key == "refreshToken" && !value.empty()) refresh = value;
    if (key == "expiresIn") lifetime = read_lifetime(value);
  }
  if (!access) return err(std::string(kNoAccessTokenText));
  return SsoTokens{*access, refresh, lifetime};
}

bool is_auth_callback_url(const base::Url& url) {
  // The deep link counts by its host, with or without a code, so a true answer does not promise
  // that find_auth_code finds one.
  if (url.scheme == "torvane") return url.host == "auth-callback";
  if (url.scheme != "http" && url.scheme != "https") return false;
  std::string_view path = strip_trailing_slashes(url.path);
  if (path.empty()) return false;
  bool callback_path = path == kCallbackPaths[0] || path == kCallbackPaths[1];
  return callback_path && find_auth_code(url).has_value();
}

std::optional<std::string> find_auth_code(const base::Url& url) {
  for (auto& [key, value] : query_pairs(url)) {
    if (key != kCodeKey) continue;
    // An empty first code ends the search; a filled duplicate after it is not picked up.
    if (value.empty()) return std::nullopt;
    return std::move(value);
  }
  return std::nullopt;
}

std::string redact_url_for_log(const base::Url& url) {
  bool confidential = url.host && is_loopback_host(*url.host);
  for (const auto& [key, value] : query_pairs(url)) {
    for (auto k : kConfidentialKeys) confidential = confidential || key == k;
  }
  if (!confidential) return url.href();
  // Rebuilt from parts rather than cut out of href(), so credentials drop out as well. The marker
  // is added even where there was no query.
  return url.scheme + "://" + url.host.value_or("") + port_suffix(url) + url.path + "?[redacted]";
}

}  // namespace torvane::cloud_auth
