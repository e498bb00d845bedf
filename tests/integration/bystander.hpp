#pragma once
// A listener on another loopback address that only notes whether anyone came:
// the stand-in for the host an address read another way would lead to.
#include <asio.hpp>

namespace torvane::test_support {

class Bystander {
 public:
  Bystander() : acceptor_(io_, {asio::ip::make_address_v4("127.0.0.2"), 0}) { acceptor_.non_blocking(true); }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  // A connection waits in the listen queue until accepted, so one that came
  // and went is still found here.
  bool was_reached() {
    asio::ip::tcp::socket socket(io_);
    asio::error_code ec;
    acceptor_.accept(socket, ec);
    return !ec;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
};

}  // namespace torvane::test_support
