#pragma once
// Real git repositories for tests.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/process.hpp"

namespace torvane::storage::testing {

inline bool git(const std::filesystem::path& repo, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", repo.string(), "-c", "user.email=t@example.com", "-c", "user.name=t",
                             "-c", "commit.gpgsign=false"});
  auto run = process::run_collect("git", args);
  return run && run->status.success();
}

// A repository with one commit on the given branch.
inline void make_repo(const std::filesystem::path& repo, const std::string& branch) {
  std::filesystem::create_directories(repo);
  git(repo, {"init", "-q", "-b", branch});
  git(repo, {"commit", "-q", "--allow-empty", "-m", "first"});
}

}  // namespace torvane::storage::testing
