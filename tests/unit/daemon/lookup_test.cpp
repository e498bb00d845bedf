#include <gtest/gtest.h>
#include <sys/stat.h>

#include "daemon/lookup.hpp"
#include "platform/process_paths.hpp"
#include "unit/daemon/sandbox.hpp"

namespace torvane::daemon {
namespace {

using testing::Sandbox;

// A program installed at <tmp>/app/bin, a home folder and a working folder.
class Lookup : public ::testing::Test {
 protected:
  Lookup() {
    inst = box.path() / "inst";
    exe_dir = inst / "app" / "bin";
    fs::create_directories(exe_dir);
    roots.home = box.home;
    roots.exe_dir = exe_dir;
  }
  fs::path canonical(const fs::path& p) { return fs::canonical(p); }

  Sandbox box;
  fs::path inst;  // not under the working folder's parent's sidecar/
  fs::path exe_dir;
  SidecarRoots roots;
};

TEST_F(Lookup, RunnerWorkingFolderPhaseGoesNameByName) {
  // The plain name in an earlier folder loses to the bundle name in a later one.
  Sandbox::write_file(box.cwd / "sidecar" / "daemon-runner.mjs");
  Sandbox::write_file(box.path() / "sidecar" / "daemon-runner.bundle.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), canonical(box.path() / "sidecar" / "daemon-runner.bundle.mjs"));
}

TEST_F(Lookup, RunnerAcceptsAFolderNamedLikeTheScript) {
  fs::create_directories(box.cwd / "packages" / "desktop" / "sidecar" / "daemon-runner.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots),
            canonical(box.cwd / "packages" / "desktop" / "sidecar" / "daemon-runner.mjs"));
}

TEST_F(Lookup, RunnerPhasesComeInOrder) {
  // Each step adds a candidate of an earlier phase; the earliest present wins.
  fs::path dev = box.path() / "dev";
  roots.dev_checkout = dev;
  Sandbox::write_file(dev / "packages/desktop/sidecar/daemon-runner.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), dev / "packages/desktop/sidecar/daemon-runner.mjs");

  // Ancestor walk: the nearer folder wins, the bundle name first within one folder.
  Sandbox::write_file(inst / "sidecar" / "daemon-runner.bundle.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), canonical(inst / "sidecar" / "daemon-runner.bundle.mjs"));
  Sandbox::write_file(inst / "app" / "sidecar" / "daemon-runner.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), canonical(inst / "app" / "sidecar" / "daemon-runner.mjs"));
  Sandbox::write_file(inst / "app" / "packages/desktop/sidecar" / "daemon-runner.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots),
            canonical(inst / "app" / "packages/desktop/sidecar" / "daemon-runner.mjs"));

  // Beside the executable: normalised, so "bin/../Resources" reads "Resources".
  Sandbox::write_file(inst / "app" / "Resources" / "sidecar" / "daemon-runner.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), inst / "app" / "Resources" / "sidecar" / "daemon-runner.mjs");
  Sandbox::write_file(exe_dir / "_up_" / "daemon-runner.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), exe_dir / "_up_" / "daemon-runner.mjs");

  // The copy in ~/.torvane, as built.
  Sandbox::write_file(box.home / ".torvane" / "daemon-runner.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), box.home / ".torvane" / "daemon-runner.mjs");

  Sandbox::write_file(box.cwd / "sidecar" / "daemon-runner.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), canonical(box.cwd / "sidecar" / "daemon-runner.mjs"));
}

TEST_F(Lookup, RunnerHomeCopyIgnoresTheStorageVariable) {
  Sandbox::write_file(box.store / "daemon-runner.mjs");
  EXPECT_FALSE(find_daemon_runner_script(roots));
  Sandbox::write_file(box.home / ".torvane" / "daemon-runner.bundle.mjs");
  EXPECT_EQ(find_daemon_runner_script(roots), box.home / ".torvane" / "daemon-runner.bundle.mjs");
}

TEST_F(Lookup, WebServerScriptOnlyBesideTheRunnerFound) {
  Sandbox::write_file(box.home / ".torvane" / "daemon-runner.mjs");
  Sandbox::write_file(exe_dir / "sidecar" / "web-server.mjs");  // beside a runner that is not the one found
  Sandbox::write_file(exe_dir / "sidecar" / "daemon-runner.mjs");
  EXPECT_FALSE(find_web_server_script(roots));
  Sandbox::write_file(box.home / ".torvane" / "web-server.mjs");
  EXPECT_EQ(find_web_server_script(roots), box.home / ".torvane" / "web-server.mjs");
  EXPECT_FALSE(find_web_server_script(SidecarRoots{}));
}

TEST_F(Lookup, BrowserWebRootOrder) {
  fs::path res = box.path() / "res";
  roots.resource_dir = res;
  EXPECT_FALSE(find_browser_web_root(roots));

  fs::create_directories(res / "browser-web" / "index.html");  // a folder does not count
  Sandbox::write_file(res / "browser-web" / "dist" / "index.html");
  EXPECT_EQ(find_browser_web_root(roots), res / "browser-web" / "dist");

  fs::remove(res / "browser-web" / "index.html");
  Sandbox::write_file(res / "browser-web" / "index.html");
  EXPECT_EQ(find_browser_web_root(roots), res / "browser-web");

  fs::path own = box.path() / "own-web";
  Sandbox::set_env("TORVANE_WEB_ROOT", own.string());
  EXPECT_EQ(find_browser_web_root(roots), res / "browser-web");  // no index.html there yet
  Sandbox::write_file(own / "index.html");
  EXPECT_EQ(find_browser_web_root(roots), own);
}

TEST_F(Lookup, ComputerHelperOverrideAndCandidateRows) {
  fs::path base = box.path() / "inst";
  fs::path runner = base / "a" / "sidecar" / "daemon-runner.mjs";
  fs::path res = box.path() / "res";
  roots.resource_dir = res;
  const char* name = "windows-computer.ps1";
  EXPECT_FALSE(find_computer_helper_source(roots, runner, name));

  // Later rows first, so each new file takes over.
  std::vector<fs::path> rows = {
      res / "kernel" / "native" / name,         res / "_up_" / "kernel" / "native" / name,
      res / "computer-native" / name,           base / "kernel" / "native" / name,
      base / "a" / "kernel" / "native" / name,  base / "a" / "computer-native" / name,
      base / "a" / "sidecar" / name,
  };
  for (const auto& file : rows) {
    Sandbox::write_file(file);
    EXPECT_EQ(find_computer_helper_source(roots, runner, name), file) << file;
  }

  // A missing override is ignored; an existing one wins; the .ps1 name reads
  // only its own variable.
  Sandbox::set_env("TORVANE_WINDOWS_COMPUTER_HELPER_SOURCE", (box.path() / "missing.ps1").string());
  EXPECT_EQ(find_computer_helper_source(roots, runner, name), rows.back());
  fs::path other = Sandbox::write_file(box.path() / "other.ps1");
  Sandbox::set_env("TORVANE_COMPUTER_HELPER_SOURCE", other.string());
  EXPECT_EQ(find_computer_helper_source(roots, runner, name), rows.back());
  Sandbox::set_env("TORVANE_WINDOWS_COMPUTER_HELPER_SOURCE", other.string());
  EXPECT_EQ(find_computer_helper_source(roots, runner, name), other);
}

TEST_F(Lookup, ComputerHelperFolderWithTheNameIsNotAFile) {
  fs::path runner = box.path() / "inst" / "sidecar" / "daemon-runner.mjs";
  fs::create_directories(runner.parent_path() / "windows-computer.ps1");
  EXPECT_FALSE(find_computer_helper_source(roots, runner, "windows-computer.ps1"));
}

// Node.js: PATH holds only a fake `which`, so the search falls through to the
// home folder's version-manager places.
class NodeLookup : public Lookup {
 protected:
  NodeLookup() {
    fake_bin = box.path() / "fake-bin";
    Sandbox::set_env("PATH", fake_bin.string());
  }
  void fake_which(const std::string& prints) {
    fs::path which = Sandbox::write_file(fake_bin / "which", "#!/bin/sh\nprintf '%s' '" + prints + "'\n");
    ::chmod(which.c_str(), 0755);
  }
  fs::path fake_bin;
};

TEST_F(NodeLookup, BundledRuntimeMustBeAFile) {
  fs::create_directories(exe_dir / "node-runtime" / std::string(platform::bundled_node_file_name()));
  fake_which("  ");
  Sandbox::write_file(box.home / ".volta" / "bin" / "node");
  EXPECT_EQ(find_node_executable(roots), box.home / ".volta" / "bin" / "node");

  fs::remove(exe_dir / "node-runtime" / std::string(platform::bundled_node_file_name()));
  Sandbox::write_file(exe_dir / "node-runtime" / std::string(platform::bundled_node_file_name()));
  EXPECT_EQ(find_node_executable(roots), exe_dir / "node-runtime" / std::string(platform::bundled_node_file_name()));
}

TEST_F(NodeLookup, WhichAnswerIsTrimmedAndMustExist) {
  fs::path real = Sandbox::write_file(box.path() / "node dir" / "node");
  fake_which("\n  " + real.string() + " \n");
  EXPECT_EQ(find_node_executable(roots), real);

  fake_which((box.path() / "nowhere" / "node").string());  // a path that does not exist
  Sandbox::write_file(box.home / ".local" / "bin" / "node");
  EXPECT_EQ(find_node_executable(roots), box.home / ".local" / "bin" / "node");
}

TEST_F(NodeLookup, HomeCandidatesInOrderThenVersionFolders) {
  fake_which("");
  Sandbox::write_file(box.home / ".nvm/versions/node/v20.0.0/bin/node");
  EXPECT_EQ(find_node_executable(roots), box.home / ".nvm/versions/node/v20.0.0/bin/node");
  fs::create_directories(box.home / ".asdf/installs/nodejs/empty");
  Sandbox::write_file(box.home / ".asdf/installs/nodejs/18.0.0/bin/node");
  EXPECT_EQ(find_node_executable(roots), box.home / ".asdf/installs/nodejs/18.0.0/bin/node");
  Sandbox::write_file(box.home / "scoop/shims/node.exe");
  EXPECT_EQ(find_node_executable(roots), box.home / "scoop/shims/node.exe");
  Sandbox::write_file(box.home / ".fnm/current/bin/node");
  EXPECT_EQ(find_node_executable(roots), box.home / ".fnm/current/bin/node");
  Sandbox::write_file(box.home / ".asdf/shims/node");
  EXPECT_EQ(find_node_executable(roots), box.home / ".asdf/shims/node");
}

TEST_F(NodeLookup, FallsBackToFixedSystemPaths) {
  fake_which("");
  roots.home.reset();
  auto found = find_node_executable(roots);
  ASSERT_TRUE(found) << "this machine has node in a standard place";
  EXPECT_TRUE(*found == "/usr/bin/node" || *found == "/usr/local/bin/node" || *found == "/opt/homebrew/bin/node")
      << *found;
}

struct PathEnvCase {
  const char* node;
  const char* path;  // nullptr: PATH unset
  const char* expected;
};

class SidecarPathEnv : public ::testing::TestWithParam<PathEnvCase> {};

TEST_P(SidecarPathEnv, NodeFolderFirst) {
  Sandbox box;
  if (GetParam().path)
    Sandbox::set_env("PATH", GetParam().path);
  else
    Sandbox::unset_env("PATH");
  EXPECT_EQ(sidecar_path_env(GetParam().node), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SidecarPathEnv,
                         ::testing::Values(PathEnvCase{"/opt/node/bin/node", "/usr/bin:/bin",
                                                       "/opt/node/bin:/usr/bin:/bin"},
                                           PathEnvCase{"/opt/node/bin/node", nullptr, "/opt/node/bin"},
                                           PathEnvCase{"/opt/node/bin/node", "", "/opt/node/bin"},
                                           PathEnvCase{"node", "/usr/bin", "/usr/bin"},
                                           PathEnvCase{"node", nullptr, ""}));

TEST(NormalizeFoundPath, CanonicalOrNothing) {
  Sandbox box;
  fs::path file = Sandbox::write_file(box.path() / "a" / "f");
  EXPECT_EQ(normalize_found_path(box.path() / "a" / ".." / "a" / "f"), fs::canonical(file));
  EXPECT_FALSE(normalize_found_path(box.path() / "missing"));
}

TEST(StripVerbatimPrefix, PlainFormsOfVerbatimPaths) {
  EXPECT_EQ(platform::strip_verbatim_prefix(R"(\\?\UNC\server\share\dir)"), R"(\\server\share\dir)");
  EXPECT_EQ(platform::strip_verbatim_prefix(R"(\\?\C:\Program Files\x)"), R"(C:\Program Files\x)");
  EXPECT_EQ(platform::strip_verbatim_prefix(R"(\\server\share)"), R"(\\server\share)");
  EXPECT_EQ(platform::strip_verbatim_prefix("/usr/bin/node"), "/usr/bin/node");
  EXPECT_EQ(platform::path_list_separator(), ":");
}

}  // namespace
}  // namespace torvane::daemon
