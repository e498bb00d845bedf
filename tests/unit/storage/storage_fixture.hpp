#pragma once
// A temporary storage root and home folder for each test; the environment
// and the current folder are restored afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/crypto.hpp"
#include "base/json.hpp"

namespace torvane::storage::testing {

namespace fs = std::filesystem;

class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  void set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }
  void unset() { ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Text shapes checked without std::regex (which trips the sanitizer build's
// warnings).
inline bool matches_shape(const std::string& text, const std::string& shape) {
  // In shape: 'h' a lower-case hex digit, 'd' a decimal digit, anything else itself.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (shape[i] == 'h' ? !hex : shape[i] == 'd' ? !(c >= '0' && c <= '9') : c != shape[i]) return false;
  }
  return true;
}
inline bool is_uuid_v4(const std::string& s) {
  return matches_shape(s, "hhhhhhhh-hhhh-4hhh-hhhh-hhhhhhhhhhhh") && std::string("89ab").find(s[19]) != std::string::npos;
}
inline bool is_timestamp(const std::string& s) { return matches_shape(s, "dddd-dd-ddTdd:dd:dd.dddZ"); }

// A session header line as the daemon writes it (members in its own order).
inline std::string header_line(const std::string& id, const std::string& cwd,
                               const std::string& timestamp = "2025-03-01T09:05:07.042Z") {
  return "{\"type\":\"session\",\"version\":3,\"id\":\"" + id + "\",\"timestamp\":\"" + timestamp +
         "\",\"cwd\":" + json(cwd).dump() + "}\n";
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = fs::temp_directory_path() / ("torvane-storage-test-" + crypto::uuid_v4());
    home_ = tmp_ / "home";
    root_ = tmp_ / "root";
    fs::create_directories(home_);
    fs::create_directories(root_ / "sessions");
    home_env_.set(home_.string());
    root_env_.set(root_.string());
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ec;
    // A test may have taken away rights; give them back so everything goes.
    fs::permissions(tmp_, fs::perms::owner_all, ec);
    fs::remove_all(tmp_, ec);
  }

  fs::path sessions() const { return root_ / "sessions"; }

  fs::path tmp_, home_, root_, old_cwd_;
  ScopedEnv home_env_{"HOME"};
  ScopedEnv root_env_{"TORVANE_CODING_AGENT_DIR"};
};

}  // namespace torvane::storage::testing
