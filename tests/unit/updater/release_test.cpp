// Version order, endpoint placeholders, acceptable addresses and the
// configured key form.
#include <gtest/gtest.h>

#include "base/semver.hpp"
#include "config/context.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/updater.hpp"

using namespace torvane;
using namespace torvane::shell::updater;

namespace {

SemVer v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemVer{});
}

TEST(UpdaterRelease, VersionsCompareBySemanticVersionRules) {
  // Each is lower than the next.
  const char* ordered[] = {"0.1.4",      "0.1.5-alpha",  "0.1.5-alpha.1", "0.1.5-alpha.beta",
                           "0.1.5-beta", "0.1.5-beta.2", "0.1.5-beta.11", "0.1.5-rc.1",
                           "0.1.5",      "0.1.10",       "0.2.0",         "1.0.0",
                           "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(compare_versions(v(ordered[i]), v(ordered[i + 1])), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(v(ordered[i + 1]), v(ordered[i])), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  EXPECT_EQ(compare_versions(v("0.1.5+build.7"), v("0.1.5")), 0);
}

TEST(UpdaterRelease, EndpointPlaceholdersAreFilledIn) {
  Target t{"linux", "aarch64"};
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}?v={{current_version}}", "0.1.5", t),
            "https://h/linux/aarch64/0.1.5?v=0.1.5");
  EXPECT_EQ(expand_endpoint("https://h/downloads/desktop/latest.json", "0.1.5", t),
            "https://h/downloads/desktop/latest.json");
}

TEST(UpdaterRelease, OnlyHttpsOrLoopbackHttpAddressesAreFetched) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://download.torvane.ai/downloads/desktop/latest.json", true},
      {"http://127.0.0.1:8080/latest.json", true},
      {"http://localhost/latest.json", true},
      {"http://[::1]:9/x", true},
      {"HTTP://LocalHost:8/x", true},
      {"http://download.torvane.ai/latest.json", false},
      {"http://127.0.0.1.evil.example/x", false},
      {"http://localhost@evil.example/x", false},
      {"http://user@127.0.0.1/x", false},
      {"ftp://127.0.0.1/x", false},
      {"https://", false},
      // User info in the URL Standard's reading or in libcurl's, which does
      // not end the host at a backslash.
      {"http://127.0.0.1\\@192.0.2.2:8080/release.bin", false},
      {"http://localhost:8\\@192.0.2.2/x", false},
      {"http://127.0.0.1@evil/", false},
      {"https://user:pw@download.torvane.ai/x", false},
      {"https://download.torvane.ai\\@evil.example/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_acceptable_update_url(c.url), c.ok) << c.url;
}

TEST(UpdaterRelease, AnAddressIsFetchedAsTheParserWritesItAndPastTheProxyOnlyOnLoopback) {
  struct Case {
    const char* url;
    const char* href;
    bool loopback;
  };
  const Case cases[] = {
      {"https://download.torvane.ai/desktop/latest.json", "https://download.torvane.ai/desktop/latest.json", false},
      {"HTTPS://Download.Torvane.AI:443/a/../b?q", "https://download.torvane.ai/b?q", false},
      {"https://localhost:9/x", "https://localhost:9/x", true},
      {"HTTP://127.0.0.1:8080/x", "http://127.0.0.1:8080/x", true},
      {"http:\\\\0x7f.1:8080\\x", "http://127.0.0.1:8080/x", true},
  };
  for (const auto& c : cases) {
    auto address = update_address(c.url);
    ASSERT_TRUE(address) << c.url << ": " << address.error();
    EXPECT_EQ(address->href, c.href) << c.url;
    EXPECT_EQ(address->loopback, c.loopback) << c.url;
  }
  EXPECT_EQ(update_address("http://127.0.0.1\\@192.0.2.2/x").error(), "must carry no user name or password");
  EXPECT_EQ(update_address("http://192.0.2.2/x").error(), "must use https");
}

TEST(UpdaterRelease, TheBuildsConfigurationIsUsable) {
  auto settings = parse_updater_settings(config::updater_settings());
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->windows_install_mode, "passive");
}

TEST(UpdaterRelease, UnusableSettingsAreRefused) {
  json good = config::updater_settings();
  struct Case {
    const char* name;
    json settings;
    const char* error;
  };
  auto with = [&](const char* key, json value) {
    json s = good;
    s[key] = std::move(value);
    return s;
  };
  const Case cases[] = {
      {"no object", json(), "updater configuration is missing"},
      {"no endpoints", with("endpoints", json::array()), "has no endpoints"},
      {"a plain http endpoint", with("endpoints", {"http://download.torvane.ai/latest.json"}), "must be HTTPS"},
      {"no key", with("pubkey", ""), "has no public key"},
      {"a key that is no minisign key", with("pubkey", "aGVsbG8gd29ybGQ="), "not a minisign public key"},
      {"an unknown install mode", with("windows", {{"installMode", "loud"}}), "installMode"},
  };
  for (const auto& c : cases) {
    auto s = parse_updater_settings(c.settings);
    ASSERT_FALSE(s) << c.name;
    EXPECT_NE(s.error().find(c.error), std::string::npos) << c.name << ": " << s.error();
  }
}

}  // namespace
