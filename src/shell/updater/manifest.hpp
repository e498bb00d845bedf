#pragma once
// The update manifest that the endpoint answers, and what decides whether it
// offers an update to this program.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/semver.hpp"

namespace torvane::shell::updater {

// This machine as the manifest names platforms: "linux" and the processor
// ("x86_64", "aarch64", "armv7", "i686", ...).
struct Target {
  std::string os = "linux";
  std::string arch;
  std::string key() const { return os + "-" + arch; }
};
Target this_target();

// One release as the manifest describes it for this target.
struct Release {
  std::string version;  // as the manifest writes it
  SemVer semver;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  json raw;  // the whole manifest
};

// The endpoint's address with {{current_version}}, {{target}} and {{arch}}
// replaced.
std::string expand_endpoint(std::string_view endpoint, std::string_view current_version, const Target& target);

// Reads a manifest: `version`, `notes`, `pub_date`, and the download's `url`
// and `signature`, either under `platforms` keyed by the target or at the top.
Result<Release> parse_manifest(std::string_view body, const Target& target);

// An address the updater may fetch, as it is to be fetched.
struct UpdateAddress {
  std::string href;       // the serialisation that passed: the only text the HTTP client is handed
  bool loopback = false;  // the host is a loopback host, which no proxy should see
};

// https anywhere, http only on a loopback host, and never a user name or
// password in the URL Standard's reading or libcurl's. The error says which
// rule the address breaks.
Result<UpdateAddress> update_address(std::string_view url);

bool is_acceptable_update_url(std::string_view url);

}  // namespace torvane::shell::updater
