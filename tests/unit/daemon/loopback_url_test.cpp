#include <gtest/gtest.h>

#include "daemon/loopback_url.hpp"

namespace torvane::daemon {
namespace {

struct UrlCase {
  const char* url;
  bool accepted;
};

class AcceptableDaemonUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AcceptableDaemonUrl, FollowsSchemeAndLoopbackHostRule) {
  EXPECT_EQ(is_acceptable_daemon_url(GetParam().url), GetParam().accepted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptableDaemonUrl,
    ::testing::Values(
        UrlCase{"http://127.0.0.1:54321", true}, UrlCase{"http://localhost:54321/", true},
        UrlCase{"http://[::1]:54321", true}, UrlCase{"HTTP://LOCALHOST:1", true},
        UrlCase{"http://127.0.0.1:54321/some/path//", true}, UrlCase{"http://127.0.0.1", true},
        UrlCase{"http://127.0.0.1:", true}, UrlCase{"http://user:pw@127.0.0.1:5", true},
        // Hosts that the URL rules rewrite to a loopback form.
        UrlCase{"http://127.1:54321", true}, UrlCase{"http://0x7f.0.0.1", true},
        UrlCase{"http://2130706433", true}, UrlCase{"http://[0:0:0:0:0:0:0:1]", true},
        UrlCase{"http://[::0.0.0.1]", true}, UrlCase{"http://%6cocalhost", true},
        UrlCase{"  http://127.0.0.1:1  ", true}, UrlCase{"http:\\\\127.0.0.1:1", true},
        // Refused: another scheme, another host, or no URL at all.
        UrlCase{"https://127.0.0.1:54321", false}, UrlCase{"ws://127.0.0.1:54321", false},
        UrlCase{"http://10.0.0.5:54321", false}, UrlCase{"http://127.0.0.2:54321", false},
        UrlCase{"http://localhost.:1", false}, UrlCase{"http://example.com", false},
        UrlCase{"http://::1:54321", false}, UrlCase{"http://[::2]:1", false},
        UrlCase{"http://127.0.0.1:70000", false}, UrlCase{"http://127.0.0.1:12a", false},
        UrlCase{"http://", false}, UrlCase{"127.0.0.1:54321", false}, UrlCase{"", false},
        UrlCase{"http://256.0.0.1", false}, UrlCase{"http://127.0.0.1@evil.example", false},
        UrlCase{"http://evil.example#@127.0.0.1", false}));

}  // namespace
}  // namespace torvane::daemon
