#pragma once
// Addresses parsed and serialised the way browsers do (the WHATWG URL Standard), so that the
// program judges an address exactly as the web view and the gateway will.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace torvane::base {

struct Url {
  std::string scheme;    // lower case, without ':'
  std::string username;  // percent-encoded as serialised
  std::string password;
  std::optional<std::string> host;    // serialised host: domain, IPv4 dotted, "[v6]", opaque; nullopt = no host
  std::optional<std::uint16_t> port;  // nullopt when absent or the scheme's default
  std::string path;                   // serialised path ("/a/b", or the opaque path)
  bool opaque_path = false;
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  std::string href() const;           // full serialisation
  std::string origin() const;         // "scheme://host[:port]" for http(s)/ws(s)/ftp, blob rules, else "null"
  std::string protocol() const;       // "https:"
  std::string host_and_port() const;  // the `host` getter: "host[:port]"
  std::string hostname() const;       // "" when no host
  std::string port_text() const;      // "" when none
  std::string search() const;         // "" or "?q"
  std::string hash() const;           // "" or "#f"
  bool is_special() const;
};

// Parses `input` (leading/trailing C0 controls and spaces stripped, tabs/newlines removed) against
// `base` when given. On failure the error text is a short description such as "empty host",
// "invalid port number", "relative URL without a base", "invalid domain character",
// "invalid IPv4 address", "invalid IPv6 address", "invalid international domain name", and
// "URLs more than 4 GB are not supported" for a text of 4 GiB or more.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// Whether a host as the parser writes it (Url::host) is one of the loopback hosts "127.0.0.1", "localhost" and
// "[::1]".
bool is_loopback_host(std::string_view serialized_host);

// application/x-www-form-urlencoded pairs ('+' is a space, percent-decoding, UTF-8 lossy).
std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query);

}  // namespace torvane::base
