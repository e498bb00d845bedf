#pragma once
// The test update server (tests/fixtures/update-server.mjs) on a free port,
// serving the files of one folder.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/process.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::update_test {

class UpdateServer {
 public:
  UpdateServer(const std::filesystem::path& folder, const std::filesystem::path& log_file) : log_(log_file) {
    process::SpawnOptions options;
    options.program = "node";
    options.args = {std::string(TORVANE_SOURCE_DIR) + "/tests/fixtures/update-server.mjs", folder.string()};
    options.stdin_stream = process::Stream::null();
    fd_ = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    options.stdout_stream = process::Stream::to_fd(fd_);
    options.stderr_stream = process::Stream::to_fd(fd_);
    auto child = process::spawn(options);
    if (child) child_ = std::move(*child);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (child_ && std::chrono::steady_clock::now() < end) {
      std::string out = storage::testing::read_file(log_);
      auto at = out.find("listening on ");
      if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
        port_ = std::stoi(out.substr(at + 13));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~UpdateServer() {
    if (child_) {
      (void)child_->kill();
      (void)child_->wait();
    }
    if (fd_ >= 0) ::close(fd_);
  }

  bool ready() const { return port_ > 0; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The addresses asked so far, path and query.
  json requests() const {
    auto client = http::Client::create({std::chrono::seconds(5), true});
    auto response = client->send(http::Request{"GET", base_url() + "/__requests", {}, std::nullopt});
    return response ? json::parse(response->body) : json::array();
  }

 private:
  std::filesystem::path log_;
  int fd_ = -1;
  int port_ = 0;
  std::unique_ptr<process::Child> child_;
};

}  // namespace torvane::update_test
