#pragma once
// A real HTTP server on 127.0.0.1 (port 0) for the sign-in tests: it answers
// each connection with the next scripted reply, written in two parts with
// pauses before each, and records the requests it read.
#include <asio.hpp>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvane::cloud_auth::testing {

struct ScriptedReply {
  std::string head;  // status line and headers, without the blank line
  std::string body;
  std::chrono::milliseconds before_head{0};
  std::chrono::milliseconds before_body{0};
};

// "HTTP/1.1 <status>" with a JSON content type and the body's length.
inline ScriptedReply json_reply(const std::string& status, const std::string& body) {
  return {"HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\nConnection: close",
          body};
}

struct RecordedRequest {
  std::string head;
  std::string body;
};

class ScriptedServer {
 public:
  ScriptedServer() : acceptor_(io_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    stopping_ = true;
    asio::error_code ignored;
    // Wakes the accept; a reply that is still pausing ends with its pause.
    asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

  void push(ScriptedReply reply) {
    std::lock_guard lock(m_);
    replies_.push_back(std::move(reply));
  }
  std::vector<RecordedRequest> requests() {
    std::lock_guard lock(m_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      asio::error_code ec;
      asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec || stopping_) return;
      RecordedRequest request = read_request(socket);
      ScriptedReply reply;
      {
        std::lock_guard lock(m_);
        requests_.push_back(request);
        if (replies_.empty()) continue;
        reply = replies_.front();
        replies_.pop_front();
      }
      std::this_thread::sleep_for(reply.before_head);
      asio::write(socket, asio::buffer(reply.head + "\r\n\r\n"), ec);
      std::this_thread::sleep_for(reply.before_body);
      asio::write(socket, asio::buffer(reply.body), ec);
      socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    }
  }

  static RecordedRequest read_request(asio::ip::tcp::socket& socket) {
    std::string data;
    char buf[4096];
    asio::error_code ec;
    for (;;) {
      auto end = data.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t length = 0;
        std::string head = data.substr(0, end);
        for (const char* name : {"Content-Length: ", "content-length: "}) {
          if (auto at = head.find(name); at != std::string::npos) length = std::stoul(head.substr(at + 16));
        }
        if (data.size() >= end + 4 + length) return {head, data.substr(end + 4, length)};
      }
      std::size_t n = socket.read_some(asio::buffer(buf), ec);
      if (ec) return {data, ""};
      data.append(buf, n);
    }
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex m_;
  std::deque<ScriptedReply> replies_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace torvane::cloud_auth::testing
