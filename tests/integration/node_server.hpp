/*
 * Runs a Node.js fixture script as a child process, learns its port by polling the log the child
 * writes to, and kills and reaps the child when the object goes away. The constructor does not
 * report a failed start, so ready() has to be asked before base_url() or control() is used;
 * without a port, port_ stays 0.
 */
#pragma once
// A Node.js test server from tests/fixtures/, started for one test: it prints
// "listening on PORT" once it serves on 127.0.0.1; its output goes to a log file.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/http.hpp"
#include "base/process.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::test_support {

class NodeServer {
 public:
  NodeServer(const std::string& fixture_script, const std::vector<std::string>& args,
             const std::filesystem::path& log_file)
      : log_(log_file) {
    process::SpawnOptions options;
    options.program = "node";
    options.args = {std::string(TORVANE_SOURCE_DIR) + "/tests/fixtures/" + fixture_script};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.stdin_stream = process::Stream::null();
    // Both output streams of the child share this descriptor, and O_APPEND puts each write at the
    // current end of the log.
    fd_ = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    options.stdout_stream = process::Stream::to_fd(fd_);
    options.stderr_stream = process::Stream::to_fd(fd_);
    auto child = process::spawn(options);
    if (child) child_ = std::move(*child);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (child_ && std::chrono::steady_clock::now() < end) {
      std::string out = storage::testing::read_file(log_);
      auto at = out.find("listening on ");
      // The log may be read while the line is half written: "listening on 80" could be the start
      // of 8080, so the port counts once its newline is there. 13 is the length of "listening on
      // ".
      if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
        port_ = std::stoi(out.substr(at + 13));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~NodeServer() {
    if (child_) {
      (void)child_->kill();
      (void)child_->wait();
    }
    if (fd_ >= 0) ::close(fd_);
  }
  NodeServer(const NodeServer&) = delete;
  NodeServer& operator=(const NodeServer&) = delete;

  bool ready() const { return port_ > 0; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // A request to the server's own control addresses; the body, or "null" when it fails.
  std::string control(const std::string& method, const std::string& path, std::optional<std::string> body) const {
    auto client = http::Client::create({std::chrono::seconds(5), true});
    http::Request request{method, base_url() + path, {}, std::move(body)};
    auto response = client->send(request);
    // "null" is valid JSON, so a caller that parses the answer gets a null value instead of a
    // parse exception.
    return response ? response->body : std::string("null");
  }

 private:
  std::filesystem::path log_;
  int fd_ = -1;
  int port_ = 0;
  std::unique_ptr<process::Child> child_;
};

}  // namespace torvane::test_support
