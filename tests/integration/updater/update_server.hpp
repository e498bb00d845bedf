#pragma once
// The test update server (tests/fixtures/update-server.mjs) on a free port,
// serving the files of one folder.
#include <string>

#include "base/json.hpp"
#include "integration/node_server.hpp"

namespace torvane::update_test {

class UpdateServer {
 public:
  UpdateServer(const std::filesystem::path& folder, const std::filesystem::path& log_file)
      : server_("update-server.mjs", {folder.string()}, log_file) {}

  bool ready() const { return server_.ready(); }
  std::string base_url() const { return server_.base_url(); }

  // The addresses asked so far, path and query.
  json requests() const { return json::parse(server_.control("GET", "/__requests", std::nullopt)); }

 private:
  test_support::NodeServer server_;
};

}  // namespace torvane::update_test
