#include <gtest/gtest.h>

#include "base/time.hpp"

using namespace torvane::timeutil;

TEST(Rfc3339, MillisecondsAndZ) {
  auto t = parse_rfc3339("2026-01-02T03:04:05.678Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(rfc3339_millis(*t), "2026-01-02T03:04:05.678Z");
  EXPECT_EQ(rfc3339_millis(*parse_rfc3339("2026-01-02T05:04:05+02:00")), "2026-01-02T03:04:05.000Z");
  EXPECT_EQ(now_rfc3339_millis().size(), 24u);
}

TEST(Rfc3339, RejectsMalformed) {
  for (const char* s : {"", "2026-01-02", "2026-02-30T00:00:00Z", "2026-01-02T03:04:05", "x026-01-02T03:04:05Z",
                        "2026-01-02T03:04:05.Z", "2026-01-02T03:04:05Zjunk"})
    EXPECT_FALSE(parse_rfc3339(s)) << s;
}

TEST(Rfc3339, EveryFourDigitYearIsCountedFromTheEpochWithoutOverflow) {
  struct Case {
    const char* text;
    long long millis;  // since 1970-01-01T00:00:00Z
  };
  const Case cases[] = {
      {"0001-01-01T00:00:00Z", -62135596800000},
      {"0001-01-01T00:00:00+01:00", -62135600400000},
      {"1600-02-29T12:00:00Z", -11670955200000},
      {"1677-09-21T00:12:43.145Z", -9223372036855},
      {"1970-01-01T00:00:00.0009Z", 0},
      {"2262-04-11T23:47:16.855Z", 9223372036855},
      {"9999-12-31T23:59:59Z", 253402300799000},
      {"9999-12-31T23:59:59.999999999Z", 253402300799999},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->time_since_epoch().count(), c.millis) << c.text;
  }
  EXPECT_FALSE(parse_rfc3339("1900-02-29T00:00:00Z"));
}
