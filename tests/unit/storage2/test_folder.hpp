/*
 * Gives each test a uniquely named folder, reads and writes its files as raw bytes, and points the
 * storage root and HOME into it. StoreFixture creates both folders before it sets the variables;
 * tear-down deletes the folders but leaves the variables at their last values.
 */
#pragma once
// A private temporary folder per test, with helpers to fill it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace torvane::storage::testing {

inline std::filesystem::path make_temp_folder(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("tv-" + tag + "-XXXXXX")).string();
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string.
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::path(made);
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own storage root and home folder.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = make_temp_folder("store2");
    root_ = base_ / "root";
    home_ = base_ / "home";
    std::filesystem::create_directories(root_ / "sessions");
    std::filesystem::create_directories(home_);
    ::setenv("TORVANE_CODING_AGENT_DIR", root_.c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    // Deletion needs the owner's rights on the folder, which a test may have taken away. Errors go
    // into ec, so cleaning up does not throw.
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(base_, ec);
  }
  std::filesystem::path base_, root_, home_;
};

}  // namespace torvane::storage::testing
