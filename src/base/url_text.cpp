// Serialising a parsed address, its origin and the parts that browsers expose, the loopback hosts, and
// reading form-encoded query pairs.
#include "base/text.hpp"
#include "base/url.hpp"
#include "base/url_percent.hpp"

namespace torvane::base {

// Compares exactly, relying on the scheme being stored in lower case.
bool Url::is_special() const {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // A password without a username still needs the separator, giving ":secret@".
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_and_port();
  } else if (!opaque_path && path.starts_with("//")) {
    // Without this a path starting with an empty segment would read back as a host.
    out += "/.";
  }
  out += path;
  // A query that is present but empty keeps its "?" here, whereas search() returns "" for it. The
  // fragment and hash() differ in the same way.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // The path of a blob address is itself an address, parsed without a base. Only an http or
    // https inner address passes on its origin, so the recursion ends after one step.
    const auto inner = parse_url(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  // The special schemes except "file", whose origin is "null".
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    return scheme + "://" + host_and_port();
  }
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_and_port() const {
  if (!host) return "";
  return port ? *host + ":" + std::to_string(*port) : *host;
}

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::port_text() const { return port ? std::to_string(*port) : ""; }

std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "localhost" || host == "[::1]"; }

std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto decode = [](std::string_view s) {
    std::string spaced(s);
    for (char& c : spaced) {
      // Must happen before percent-decoding, otherwise an escaped plus would become a space too:
      // "a+b%2Bc" gives "a b+c".
      if (c == '+') c = ' ';
    }
    return text::utf8_lossy(url_detail::percent_decode(spaced));
  };
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Skips the empty pieces that "a=1&&b=2" or a trailing '&' leave.
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    // Splits at the first '=' only, so "a=b=c" gives "a" and "b=c". Without '=' the whole piece is
    // the name and the value is empty.
    pairs.emplace_back(decode(piece.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : decode(piece.substr(eq + 1)));
  }
  return pairs;
}

}  // namespace torvane::base
