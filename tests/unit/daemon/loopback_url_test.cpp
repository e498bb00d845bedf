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
        UrlCase{"http://127.0.0.1:", true}, UrlCase{"http://127.0.0.1:5/@localhost?@x#@y", true},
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
        UrlCase{"http://evil.example#@127.0.0.1", false},
        // User info, in the URL Standard's reading or in that of parsers which
        // do not end the authority at a backslash (libcurl's), never passes.
        UrlCase{"http://user:pw@127.0.0.1:5", false}, UrlCase{"http://user@localhost", false},
        UrlCase{"http://:pw@[::1]", false}, UrlCase{"http://@127.0.0.1:5", false},
        UrlCase{"http://127.0.0.1\\@192.0.2.2:5", false}, UrlCase{"http://127.0.0.1\\@127.0.0.2:5", false},
        UrlCase{"http://127.0.0.1:5\\@localhost", false}, UrlCase{"http://127.0.0.1\t\\@192.0.2.2", false},
        UrlCase{"http://127.0.0.1%5C@192.0.2.2:5", false}));

TEST(DaemonRequestAddress, IsTheSerialisationOfTheCheckedAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:54321", "http://127.0.0.1:54321/"},
      {"HTTP://LOCALHOST:1/Path", "http://localhost:1/Path"},
      {"  http:\\\\127.0.0.1:1  ", "http://127.0.0.1:1/"},
      {"http://0x7f.1:80/a/../b?q#f", "http://127.0.0.1/b?q#f"},
      {"http://[0:0:0:0:0:0:0:1]:9", "http://[::1]:9/"},
      {"http://%6cocalhost:2", "http://localhost:2/"},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(daemon_request_address(text), address) << text;
  EXPECT_EQ(daemon_request_address("http://127.0.0.1\\@192.0.2.2:5"), std::nullopt);
}

}  // namespace
}  // namespace torvane::daemon
