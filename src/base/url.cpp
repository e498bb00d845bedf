/*
 * Parses an address into a Url with the URL Standard's state machine, optionally against a base
 * address. parse_url cleans the input, then Parser::run feeds it byte by byte to step(), which
 * acts on the current state and may move the cursor p_ itself. run() adds one to p_ after a step,
 * so a state that steps back by one hands the same byte to the next state. The end of input is fed
 * like a byte, as kEof. Path segments gather in path_ and are joined at the end; the first error
 * ends the parse.
 */
#include "base/url.hpp"

#include <cstddef>

#include "base/url_host.hpp"
#include "base/url_percent.hpp"

namespace torvane::base {
namespace {

using namespace url_detail;

// Lies outside 0 to 255, the range at() returns for real bytes, so no input byte can pass for the
// end.
constexpr int kEof = -1;

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_lower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ascii_lower(s[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_lower(s, "%2e"); }

// Percent-encoded dots count in either case, so ".%2E" climbs a level just as ".." does.
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") || equals_lower(s, "%2e%2e");
}

// Undoes the joining in run(): "/a/b" gives "a" and "b", and "/a/" gives "a" and an empty last
// segment that keeps the trailing slash.
std::vector<std::string> split_path(const Url& url) {
  std::vector<std::string> segments;
  if (url.path.empty()) return segments;
  std::size_t start = 1;  // a list path always serialises with a leading '/'
  for (;;) {
    const auto slash = url.path.find('/', start);
    segments.push_back(url.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return segments;
    start = slash + 1;
  }
}

// The parser's working state: the address under construction, its path as a list of segments
// until the end, and the cursor over the cleaned input.
class Parser {
 public:
  Parser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  Result<Url> run();

 private:
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  std::string_view rest_from(std::ptrdiff_t i) const {
    const auto from = static_cast<std::size_t>(i);
    return from < in_.size() ? std::string_view(in_).substr(from) : std::string_view();
  }
  bool special() const { return url_.is_special(); }
  bool special_backslash(int c) const { return c == '\\' && special(); }
  void shorten_path() {
    if (url_.scheme == "file" && path_.size() == 1 && is_normalized_windows_drive_letter(path_[0])) return;
    if (!path_.empty()) path_.pop_back();
  }
  // Starts the query at '?' or the fragment at '#'; false for any other code point.
  bool begin_query_or_fragment(int c) {
    // An empty string marks the part as present but empty, unlike an unset one; the query and
    // fragment states then append to it.
    if (c == '?') {
      url_.query = "";
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    } else {
      return false;
    }
    return true;
  }
  void take_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }
  Status step(int c);

  std::string in_;
  const Url* base_;
  Url url_;
  std::vector<std::string> path_;
  State state_ = State::scheme_start;
  // Signed because a step may set it to -1 to restart at the first byte.
  std::ptrdiff_t p_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

Result<Url> Parser::run() {
  for (;;) {
    const Status s = step(at(p_));
    if (!s) return Error{s.error()};
    // The cast keeps the comparison signed: with an unsigned one, p_ at -1 would look past the end
    // and stop the loop. The check follows the step so that kEof is processed too, and again by
    // the next state if a step moved back from it.
    if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
    ++p_;
  }
  // An opaque path was written straight to url_.path. Otherwise no segments give an empty path and
  // one empty segment gives "/".
  if (!url_.opaque_path) {
    url_.path.clear();
    for (const auto& segment : path_) url_.path += "/" + segment;
  }
  return std::move(url_);
}

Status Parser::step(int c) {
  switch (state_) {
    case State::scheme_start:
      if (is_ascii_alpha(c)) {
        buffer_ += ascii_lower(static_cast<char>(c));
        state_ = State::scheme;
      } else {
        state_ = State::no_scheme;
        --p_;
      }
      break;

    case State::scheme:
      if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += ascii_lower(static_cast<char>(c));
      } else if (c == ':') {
        url_.scheme = std::move(buffer_);
        buffer_.clear();
        if (url_.scheme == "file") {
          state_ = State::file;
        } else if (special() && base_ && base_->scheme == url_.scheme) {
          state_ = State::special_relative_or_authority;
        } else if (special()) {
          state_ = State::special_authority_slashes;
        } else if (at(p_ + 1) == '/') {
          state_ = State::path_or_authority;
          ++p_;
        } else {
          url_.opaque_path = true;
          state_ = State::opaque_path;
        }
      } else {
        // No scheme after all, as in "docs/a": the scan restarts, since run() turns -1 into 0.
        buffer_.clear();
        state_ = State::no_scheme;
        p_ = -1;
      }
      break;

    case State::no_scheme:
      // A base with an opaque path has no segments to resolve against, so only a fragment such as
      // "#top" can be applied to it.
      if (!base_ || (base_->opaque_path && c != '#')) return err("relative URL without a base");
      if (base_->opaque_path) {
        url_.scheme = base_->scheme;
        url_.path = base_->path;
        url_.opaque_path = true;
        url_.query = base_->query;
        url_.fragment = "";
        state_ = State::fragment;
      } else {
        state_ = base_->scheme == "file" ? State::file : State::relative;
        --p_;
      }
      break;

    case State::special_relative_or_authority:
      if (c == '/' && at(p_ + 1) == '/') {
        state_ = State::special_authority_ignore_slashes;
        ++p_;
      } else {
        state_ = State::relative;
        --p_;
      }
      break;

    case State::path_or_authority:
      if (c == '/') {
        state_ = State::authority;
      } else {
        state_ = State::path;
        --p_;
      }
      break;

    case State::relative:
      url_.scheme = base_->scheme;
      if (c == '/' || special_backslash(c)) {
        state_ = State::relative_slash;
      } else {
        take_base_authority();
        path_ = split_path(*base_);
        url_.query = base_->query;
        // An empty reference keeps the base's path and query, and "?" or "#" replace only from
        // there on. Anything else drops the query and the last segment: "c" against "/a/b?q" gives
        // "/a/c".
        if (!begin_query_or_fragment(c) && c != kEof) {
          url_.query.reset();
          shorten_path();
          state_ = State::path;
          --p_;
        }
      }
      break;

    case State::relative_slash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::special_authority_ignore_slashes;
      } else if (c == '/') {
        state_ = State::authority;
      } else {
        take_base_authority();
        state_ = State::path;
        --p_;
      }
      break;

    case State::special_authority_slashes:
      state_ = State::special_authority_ignore_slashes;
      if (c == '/' && at(p_ + 1) == '/') {
        ++p_;
      } else {
        --p_;
      }
      break;

    case State::special_authority_ignore_slashes:
      if (c != '/' && c != '\\') {
        state_ = State::authority;
        --p_;
      }
      break;

    case State::authority:
      if (c == '@') {
        // The earlier '@' was part of the user info, so it is put back in encoded form; in "a@b@h"
        // the host is "h".
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (char b : buffer_) {
          // Only the first ':' divides name from password. The flag outlives this loop, so text
          // before a later '@' goes on in the password.
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          percent_encode(static_cast<unsigned char>(b), EncodeSet::userinfo,
                         password_token_seen_ ? url_.password : url_.username);
        }
        buffer_.clear();
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
        if (at_sign_seen_ && buffer_.empty()) return err("empty host");
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::host:
      // Inside brackets a colon belongs to an IPv6 address: in "[::1]:80" only the last one starts
      // the port.
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return err("empty host");
        auto host = parse_host(buffer_, !special());
        if (!host) return Error{host.error()};
        url_.host = std::move(*host);
        buffer_.clear();
        state_ = State::port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
        --p_;
        if (special() && buffer_.empty()) return err("empty host");
        auto host = parse_host(buffer_, !special());
        if (!host) return Error{host.error()};
        url_.host = std::move(*host);
        buffer_.clear();
        state_ = State::path_start;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::port:
      if (is_ascii_digit(c)) {
        buffer_ += static_cast<char>(c);
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
        if (!buffer_.empty()) {
          std::uint32_t port = 0;
          for (char d : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(d - '0');
            // Checked at each digit, so a long run of digits cannot overflow the 32-bit sum, while
            // leading zeros do no harm.
            if (port > 65535) return err("invalid port number");
          }
          url_.port = static_cast<std::uint16_t>(port);
          if (url_.port == default_port(url_.scheme)) url_.port.reset();
          buffer_.clear();
        }
        state_ = State::path_start;
        --p_;
      } else {
        return err("invalid port number");
      }
      break;

    case State::file:
      url_.scheme = "file";
      url_.host = "";
      if (c == '/' || c == '\\') {
        state_ = State::file_slash;
      } else if (base_ && base_->scheme == "file") {
        url_.host = base_->host;
        path_ = split_path(*base_);
        url_.query = base_->query;
        if (!begin_query_or_fragment(c) && c != kEof) {
          url_.query.reset();
          // A reference that names its own drive, such as "file:D|/x", must not keep segments of
          // the base's.
          if (!starts_with_windows_drive_letter(rest_from(p_))) {
            shorten_path();
          } else {
            path_.clear();
          }
          state_ = State::path;
          --p_;
        }
      } else {
        state_ = State::path;
        --p_;
      }
      break;

    case State::file_slash:
      if (c == '/' || c == '\\') {
        state_ = State::file_host;
      } else {
        if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          const auto base_path = split_path(*base_);
          if (!starts_with_windows_drive_letter(rest_from(p_)) && !base_path.empty() &&
              is_normalized_windows_drive_letter(base_path[0])) {
            path_.push_back(base_path[0]);
          }
        }
        state_ = State::path;
        --p_;
      }
      break;

    case State::file_host:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --p_;
        if (is_windows_drive_letter(buffer_)) {
          // A drive letter where a host would be: it stays in the buffer as the first path segment.
          state_ = State::path;
        } else if (buffer_.empty()) {
          url_.host = "";
          state_ = State::path_start;
        } else {
          auto host = parse_host(buffer_, !special());
          if (!host) return Error{host.error()};
          url_.host = *host == "localhost" ? "" : std::move(*host);
          buffer_.clear();
          state_ = State::path_start;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::path_start:
      if (special()) {
        state_ = State::path;
        if (c != '/' && c != '\\') --p_;
      } else if (!begin_query_or_fragment(c) && c != kEof) {
        state_ = State::path;
        if (c != '/') --p_;
      }
      break;

    case State::path:
      if (c == kEof || c == '/' || special_backslash(c) || c == '?' || c == '#') {
        const bool slash = c == '/' || special_backslash(c);
        // A dot segment that ends the path leaves an empty segment for the trailing slash:
        // "/a/b/.." gives "/a/", while "/a/../b" gives "/b".
        if (is_double_dot(buffer_)) {
          shorten_path();
          if (!slash) path_.emplace_back();
        } else if (is_single_dot(buffer_)) {
          if (!slash) path_.emplace_back();
        } else {
          // Writes the drive as "C:" whatever the input used, since shorten_path() protects only
          // that form.
          if (url_.scheme == "file" && path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
          path_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        begin_query_or_fragment(c);
      } else {
        percent_encode(static_cast<unsigned char>(c), EncodeSet::path, buffer_);
      }
      break;

    case State::opaque_path:
      if (!begin_query_or_fragment(c) && c != kEof) {
        // Goes straight to the result with no segments, so dots and slashes stay as written.
        percent_encode(static_cast<unsigned char>(c), EncodeSet::c0_control, url_.path);
      }
      break;

    case State::query:
      if (c == '#' || c == kEof) {
        *url_.query += percent_encode(buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
        buffer_.clear();
        if (c == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::fragment:
      // The fragment can be dereferenced because each change to this state sets it first.
      if (c != kEof) percent_encode(static_cast<unsigned char>(c), EncodeSet::fragment, *url_.fragment);
      break;
  }
  return {};
}

// Without the cast, bytes from 0x80 up would be negative where char is signed and be stripped as
// control characters.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string clean_input(std::string_view input) {
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    // Tabs and line breaks go from anywhere, so "ht\ntp" still reads as "http"; inner spaces stay.
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view input, const Url* base) {
  if (input.size() >= (std::size_t{1} << 32)) return err("URLs more than 4 GB are not supported");
  return Parser(clean_input(input), base).run();
}

}  // namespace torvane::base
