#include <gtest/gtest.h>

#include "base/semver.hpp"

namespace torvane {
namespace {

struct Parsed {
  const char* text;
  std::uint64_t major, minor, patch;
  const char* pre;
  const char* build;
};

TEST(SemVer, ParsesValidVersions) {
  const Parsed cases[] = {
      {"0.1.5", 0, 1, 5, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
      {"1.0.0+001", 1, 0, 0, "", "001"},  // build identifiers may have leading zeros
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_semver(c.text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
    EXPECT_EQ(v->build, c.build);
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RefusesWhatIsNoVersion) {
  const char* cases[] = {
      "",         "1",          "1.2",        "1.2.3.4",      "01.2.3",     "1.02.3",
      "1.2.03",   "v1.2.3",     " 1.2.3",     "1.2.3 ",       "1.2.3-",     "1.2.3+",
      "1.2.3-a..b", "1.2.3-01", "1.2.3-a$",   "1.2.3+a_b",    "a.b.c",      "1..3",
      "-1.2.3",   "1.2.-3",     "18446744073709551616.0.0",   "1.2.3-+b",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(parse_semver(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace torvane
