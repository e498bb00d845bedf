// Runs the URL Standard's own conformance data (tests/fixtures/url, see its README) against our
// parser: every entry's parts, or its failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "base/url.hpp"

using torvane::base::parse_url;
using torvane::base::Url;

namespace {

// Inputs whose expectation we do not meet yet, each with the reason. The test fails when one of
// them starts to pass, so this list only shrinks.
const std::set<std::string> kKnownFailures = {
    // U+2603 (a snowman) is valid in UTS #46 but disallowed by IDNA2008, whose label checks
    // libidn2 applies after the UTS #46 mapping; the standard expects xn--n3h.
    "ftp://%e2%98%83",
    "https://%e2%98%83",
};

// The data holds lone UTF-16 surrogate escapes, which a browser turns into U+FFFD before parsing
// and which a strict JSON reader refuses; replace them the same way.
std::string replace_lone_surrogates(const std::string& raw) {
  const auto escape_at = [&](std::size_t i, unsigned lo, unsigned hi) -> bool {
    if (i + 6 > raw.size() || raw[i] != '\\' || raw[i + 1] != 'u') return false;
    const unsigned v = std::stoul(raw.substr(i + 2, 4), nullptr, 16);
    return v >= lo && v <= hi;
  };
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    if (escape_at(i, 0xD800, 0xDBFF) && escape_at(i + 6, 0xDC00, 0xDFFF)) {
      out += raw.substr(i, 12);
      i += 11;
    } else if (escape_at(i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out += raw.substr(i, 2);
      ++i;
    }
  }
  return out;
}

nlohmann::json load_entries() {
  std::ifstream file(std::filesystem::path(TORVANE_SOURCE_DIR) / "tests/fixtures/url/urltestdata.json");
  if (!file) throw std::runtime_error("tests/fixtures/url/urltestdata.json is missing");
  std::stringstream raw;
  raw << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(raw.str()));
}

// Describes every way the parse of one entry differs from its expectation; empty when it agrees.
std::string mismatches(const nlohmann::json& entry) {
  std::optional<Url> base;
  if (entry.contains("base") && entry["base"].is_string()) {
    auto parsed = parse_url(entry["base"].get<std::string>());
    if (parsed) base = *parsed;
    if (!parsed && !entry.value("failure", false)) return "base failed: " + parsed.error();
  }
  const auto url = parse_url(entry["input"].get<std::string>(), base ? &*base : nullptr);
  if (entry.value("failure", false)) return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url) return "failed with \"" + url.error() + "\"";
  std::string out;
  const auto check = [&](const char* key, const std::string& got) {
    if (!entry.contains(key)) return;
    const auto want = entry[key].get<std::string>();
    if (want != got) out += std::string(key) + ": got \"" + got + "\", want \"" + want + "\"\n";
  };
  check("href", url->href());
  check("origin", url->origin());
  check("protocol", url->protocol());
  check("username", url->username);
  check("password", url->password);
  check("host", url->host_and_port());
  check("hostname", url->hostname());
  check("port", url->port_text());
  check("pathname", url->path);
  check("search", url->search());
  check("hash", url->hash());
  return out;
}

TEST(UrlConformance, EveryEntryOfTheStandardsData) {
  const auto entries = load_entries();
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;  // comments
    const auto input = entry["input"].get<std::string>();
    const auto base = entry.contains("base") && entry["base"].is_string() ? entry["base"].get<std::string>() : "";
    SCOPED_TRACE("input \"" + input + "\" base \"" + base + "\"");
    const auto diff = mismatches(entry);
    if (kKnownFailures.count(input)) {
      EXPECT_NE(diff, "") << "passes now: remove it from the known failures";
    } else {
      EXPECT_EQ(diff, "");
    }
  }
}

}  // namespace
