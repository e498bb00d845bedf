#pragma once
// A private world for one daemon test: its own temporary folder with a home
// folder, a storage root and a working folder, the environment variables it
// touches restored afterwards, and the log lines it produced.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace torvane::daemon::testing {

namespace fs = std::filesystem;

inline const fs::path kFixtures = fs::path(TORVANE_SOURCE_DIR) / "tests" / "fixtures";

struct LogLine {
  log::Level level;
  std::string target;
  std::string message;
};

class Sandbox {
 public:
  Sandbox() {
    std::string tmpl = (fs::temp_directory_path() / "torvane-daemon-XXXXXX").string();
    root_ = fs::path(mkdtemp(tmpl.data()));
    home = root_ / "home";
    store = root_ / "store";
    cwd = root_ / "cwd";
    for (const auto& d : {home, store, cwd}) fs::create_directories(d);
    old_cwd_ = fs::current_path();
    fs::current_path(cwd);
    for (const char* name : kTouched) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    set_env("HOME", home.string());
    set_env("TORVANE_CODING_AGENT_DIR", store.string());
    for (const char* name : kTouched)
      if (std::string(name).rfind("TORVANE_FIXTURE_", 0) == 0 || std::string(name).find("HELPER") != std::string::npos ||
          std::string(name) == "TORVANE_WEB_ROOT")
        unset_env(name);
    log::set_sink([this](log::Level level, std::string_view target, std::string_view message) {
      std::lock_guard lock(log_mutex_);
      logs_.push_back({level, std::string(target), std::string(message)});
    });
  }

  ~Sandbox() {
    log::set_sink(nullptr);
    fs::current_path(old_cwd_);
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  const fs::path& path() const { return root_; }

  static void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
  static void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

  // Creates a file (and its folders) with the given text.
  static fs::path write_file(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  static std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::vector<LogLine> logs() {
    std::lock_guard lock(log_mutex_);
    return logs_;
  }

  // Messages of the log lines, in order.
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& l : logs()) out.push_back(l.message);
    return out;
  }

 private:
  static constexpr const char* kTouched[] = {
      "HOME", "TORVANE_CODING_AGENT_DIR", "PATH", "TORVANE_WEB_ROOT", "TORVANE_WEB_PORT",
      "TORVANE_WINDOWS_COMPUTER_HELPER_SOURCE", "TORVANE_COMPUTER_HELPER_SOURCE",
      "TORVANE_FIXTURE_PORT", "TORVANE_FIXTURE_FILE_FORM", "TORVANE_FIXTURE_START_DELAY_MS",
      "TORVANE_FIXTURE_EXIT_EARLY", "TORVANE_FIXTURE_EXIT_CODE", "TORVANE_FIXTURE_ROTATE_TOKEN",
      "TORVANE_FIXTURE_OPEN", "TORVANE_FIXTURE_WEB_SERVICE"};

  fs::path root_;
  fs::path old_cwd_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::mutex log_mutex_;
  std::vector<LogLine> logs_;

 public:
  fs::path home;
  fs::path store;
  fs::path cwd;
};

}  // namespace torvane::daemon::testing
