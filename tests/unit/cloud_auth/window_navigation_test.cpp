// Where the sign-in window may go, and from where.
#include <gtest/gtest.h>

#include "cloud_auth/window_navigation.hpp"

namespace torvane::cloud_auth {
namespace {

// The receiver rows repeat this port. The 5001 row is allowed from a foreign page just because its
// port differs from 5000.
constexpr std::uint16_t kPort = 5000;
// No port is written here, so the https default applies: a page at gw.example:443 counts as the
// gateway, while one at port 8443 does not.
const std::string kGateway = "https://gw.example";

TEST(SignInWindowNavigation, ResultsOnlyFromTheGatewayAndNeverTheApplicationsOrigin) {
  struct Case {
    const char* to;
    // The page that leads to the target. An empty address or about:blank does not count as the
    // gateway, so a result page or callback reached from there is refused.
    const char* from;
    bool allowed;
  };
  const Case cases[] = {
      // Anything else goes, whoever leads there.
      {"https://idp.example/authorize?code_challenge=x", "https://gw.example/auth/sso/login", true},
      {"https://gw.example/auth/sso/login", "https://other.example/", true},
      {"http://127.0.0.1:5001/ok?accessToken=a", "https://other.example/", true},  // not the receiver
      {"https://127.0.0.1:5000/ok?accessToken=a", "https://other.example/", true},
      {"https://gw.example/auth/sso/desktop-callback", "https://other.example/", true},  // no code
      // The receiver's result pages and the desktop callbacks: from a page of the gateway only.
      {"http://127.0.0.1:5000/ok?accessToken=a", "https://gw.example/auth/sso/login?x=1", true},
      {"http://localhost:5000/fail?error=e", "https://gw.example:443/done", true},
      {"https://gw.example/auth/sso/desktop-callback?torvane_auth_code=c", "https://gw.example/auth/sso/login", true},
      {"torvane://auth-callback?torvane_auth_code=c", "https://gw.example/", true},
      {"http://127.0.0.1:5000/ok?accessToken=a", "https://other.example/", false},
      {"http://127.0.0.1:5000/ok?accessToken=a", "http://gw.example/", false},
      {"http://127.0.0.1:5000/ok?accessToken=a", "https://gw.example:8443/", false},
      {"http://127.0.0.1:5000/ok?accessToken=a", "https://gw.example.other.example/", false},
      {"http://127.0.0.1:5000/ok?accessToken=a", "http://127.0.0.1:5000/ok?accessToken=b", false},
      {"http://127.0.0.1:5000/ok?accessToken=a", "", false},
      {"https://gw.example/auth/sso/desktop-callback?torvane_auth_code=c", "https://other.example/", false},
      {"https://gw.example/__torvane/desktop-auth-callback/?torvane_auth_code=c", "about:blank", false},
      {"torvane://auth-callback", "https://other.example/", false},
      // The application's origin: never, not even from the gateway.
      {"torvane://localhost/", "https://gw.example/", false},
      {"torvane://localhost", "https://other.example/", false},
      {"torvane://localhost/index.html?x#y", "torvane://localhost/", false},
  };
  for (const auto& c : cases) {
    // Several rows share a target and differ just in the leading page, so the failure message
    // needs both addresses to identify the row.
    EXPECT_EQ(sign_in_window_may_go(c.to, c.from, kGateway, kPort), c.allowed) << c.to << " from " << c.from;
  }
}

}  // namespace
}  // namespace torvane::cloud_auth
