// Semantic versions: "MAJOR.MINOR.PATCH[-pre][+build]".
#include "base/semver.hpp"

#include <charconv>

namespace torvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// An empty string passes too, so callers check for emptiness themselves.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// A numeric part: digits only, no leading zero unless it is "0", fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars reports anything above 18446744073709551615 as out of range, so such a number is
  // refused instead of wrapping.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers, none empty. In a pre-release, numeric
// identifiers carry no leading zero; build identifiers may.
bool valid_identifiers(std::string_view s, bool pre_release) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    // Catches a leading, trailing or doubled dot: "a." yields the part "a" and then an empty one.
    if (part.empty()) return false;
    for (char c : part)
      if (!is_identifier_char(c)) return false;
    // Refuses "rc.01" but lets "rc.0" and "rc.0a" through.
    if (pre_release && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Splits "a.b.c" pre-release identifiers and compares them by the rules of
// semantic versioning: numbers by value and below names, names by bytes, a
// shorter list first when it is a prefix.
int compare_pre_release(std::string_view a, std::string_view b) {
  // An empty list means no pre-release, which ranks above any pre-release: 1.0.0 against 1.0.0-rc
  // gives 1.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  auto numeric = [](std::string_view s) {
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return !s.empty();
  };
  while (true) {
    auto da = a.find('.'), db = b.find('.');
    auto pa = a.substr(0, da), pb = b.substr(0, db);
    bool na = numeric(pa), nb = numeric(pb);
    int c = 0;
    // Parsed numbers have no leading zeros, so the longer one is larger and equal lengths compare
    // digit by digit: 9 against 10 gives -1. Nothing is converted, so numbers beyond 64 bits keep
    // their order too.
    if (na && nb)
      c = pa.size() != pb.size() ? (pa.size() < pb.size() ? -1 : 1) : pa.compare(pb);
    else if (na != nb)
      c = na ? -1 : 1;
    else
      c = pa.compare(pb);
    if (c != 0) return c < 0 ? -1 : 1;
    // The shared identifiers were equal, so the list that runs out first is the smaller: "alpha"
    // against "alpha.1" gives -1.
    if (da == std::string_view::npos || db == std::string_view::npos)
      return da == db ? 0 : (da == std::string_view::npos ? -1 : 1);
    a.remove_prefix(da + 1);
    b.remove_prefix(db + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // The build goes first because it may contain dashes: in "1.0.0+a-b" the dash must not start a
  // pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return std::nullopt;
    core = core.substr(0, plus);
  }
  // Only the first dash splits, so "1.0.0-x-y" has the pre-release "x-y".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre, true)) return std::nullopt;
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    auto number = parse_number(core.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    core = i < 2 ? core.substr(dot + 1) : std::string_view{};
  }
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

int compare_versions(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // Builds take no part, so 1.0.0+a and 1.0.0+b give 0 although the structs differ.
  return compare_pre_release(a.pre, b.pre);
}

}  // namespace torvane
