/*
 * Exercises the two matchers behind access decisions, one for window and webview labels and one
 * for the addresses of remote calls. They differ on purpose in the tests: labels know stars,
 * question marks and bracket sets, while in address patterns the star is the one special sign.
 * Both have to match the whole subject, not a part of it. The last test keeps local and remote
 * contexts apart.
 */
#include <gtest/gtest.h>

#include "config/access.hpp"

namespace torvane::config {
namespace {

// Used by both table tests; subject is a label in the first and an address in the second.
struct MatchCase {
  const char* pattern;
  const char* subject;
  bool expected;
};

// In the "*ab" row on "aab", a star that takes nothing leaves "ab" facing "aa" and fails; it must
// then take one "a" so that the rest matches. The last row compares characters, not bytes: U+00E9
// lies between U+00E0 and U+00FF.
TEST(LabelPattern, MatchesWholeLabelsCaseSensitively) {
  const MatchCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main-2", false},
      {"main", "mainwindow", false},
      {"main", "mai", false},
      {"main", "", false},
      {"cloud-auth*", "cloud-auth", true},
      {"cloud-auth*", "cloud-auth-1", true},
      {"cloud-auth*", "cloud", false},
      {"cloud-auth-?", "cloud-auth-1", true},
      {"cloud-auth-?", "cloud-auth-12", false},
      {"**", "anything/at:all", true},
      {"*", "", true},
      {"a**b", "axyzb", true},
      {"*-*-*", "a-b-c", true},
      {"*-*-*", "a-b", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*ab", "aab", true},  // the star must give back what it took
      {"win[0-9]", "win5", true},
      {"win[0-9]", "wina", false},
      {"win[!0-9]", "wina", true},
      {"win[!0-9]", "win5", false},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[]]x", "]x", true},
      {"[a-]", "-", true},
      {"a[b", "a[b", true},  // never closed: a literal bracket
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"?", "ab", false},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LabelPattern(c.pattern).matches(c.subject), c.expected)
        << "pattern " << c.pattern << " label " << c.subject;
  }
}

// The text is kept as written, which lets other tests compare a stored pattern with "main".
TEST(LabelPattern, KeepsItsText) { EXPECT_EQ(LabelPattern("cloud-*").text(), "cloud-*"); }

TEST(GrantContext, RemotePatternIsAStarOnlyWildcardOverTheAddress) {
  const MatchCase cases[] = {
      {"https://app.example/*", "https://app.example/page", true},
      {"https://app.example/*", "https://app.example/", true},
      {"https://app.example/*", "https://app.example.evil/page", false},
      {"https://app.example/*", "http://app.example/page", false},
      {"https://app.example/", "https://app.example/", true},
      {"https://app.example/", "https://app.example/x", false},
      {"https://a/?", "https://a/b", false},  // "?" is only itself here
      {"https://a/?", "https://a/?", true},
      {"https://a/[x]", "https://a/[x]", true},
  };
  for (const auto& c : cases) {
    auto grant = GrantContext::Remote(c.pattern);
    EXPECT_EQ(grant.accepts(CallOrigin::Remote(c.subject)), c.expected)
        << "pattern " << c.pattern << " url " << c.subject;
  }
}

// Even the pattern "*", which takes any address, does not admit a local call, because a local
// origin is not matched as an address.
TEST(GrantContext, LocalAndRemoteNeverCross) {
  EXPECT_TRUE(GrantContext::Local().accepts(CallOrigin::Local()));
  EXPECT_FALSE(GrantContext::Local().accepts(CallOrigin::Remote("https://x/")));
  EXPECT_FALSE(GrantContext::Remote("*").accepts(CallOrigin::Local()));
  EXPECT_TRUE(GrantContext::Remote("*").accepts(CallOrigin::Remote("https://x/")));
}

}  // namespace
}  // namespace torvane::config
