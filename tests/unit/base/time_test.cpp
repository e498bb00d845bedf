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
