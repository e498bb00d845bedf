/*
 * Checks how the storage root is found and made ready, and a few text helpers of the store. The
 * first tests hand resolve_storage_root its values directly; the fixture tests set
 * TORVANE_CODING_AGENT_DIR and go through storage_root_dir, ensure_storage_dir and
 * get_storage_info. Making the root ready also creates its sessions folder and copies in the
 * runner script, and a failure there reaches the caller of get_storage_info with the same message.
 * The last tests cover trimming, path text, fixed messages and project names.
 */
#include "storage/storage_root.hpp"

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "storage/store_text.hpp"
#include "storage_fixture.hpp"

namespace torvane::storage::testing {
namespace {

TEST(StorageRoot, ResolvesTheVariableAgainstTheHomeFolder) {
  const fs::path home = "/h/u";
  // Unset, blank and invalid values fall back to .torvane under home; others are trimmed first. A
  // leading "~" becomes home plus a slash, and one separator after it is dropped, so "~" gives
  // "/h/u/", "~tv" gives "/h/u/tv" and "~\work\tv" keeps its second backslash. Anything else
  // passes through as it is, even "./a/../b".
  struct Case {
    std::optional<std::string> env;
    std::string root;
  } cases[] = {
      {std::nullopt, "/h/u/.torvane"},
      {"", "/h/u/.torvane"},
      {" \t\n ", "/h/u/.torvane"},
      {"\xE3\x80\x80", "/h/u/.torvane"},  // ideographic space is white space too
      {"\xFF/data", "/h/u/.torvane"},     // not valid Unicode
      {"  /data/tv-data \n", "/data/tv-data"},
      {"~", "/h/u/"},
      {"~/work/tv", "/h/u/work/tv"},
      {"~\\work\\tv", "/h/u/work\\tv"},
      {"~tv", "/h/u/tv"},
      {" ~/x ", "/h/u/x"},
      {"data", "data"},
      {"./a/../b", "./a/../b"},
  };
  for (const auto& c : cases) {
    auto root = resolve_storage_root(c.env, home);
    ASSERT_TRUE(root) << c.env.value_or("<unset>");
    // Compared as text, because path equality ignores repeated separators.
    EXPECT_EQ(root->string(), c.root) << c.env.value_or("<unset>");
  }
}

TEST(StorageRoot, WithoutHomeOnlyTheDefaultIsMissing) {
  // With no home folder the "~" stays in the path and is not an error; only values that need the
  // default have no answer.
  EXPECT_EQ(resolve_storage_root(std::string("~/x"), std::nullopt)->string(), "~/x");
  EXPECT_EQ(resolve_storage_root(std::string("/abs"), std::nullopt)->string(), "/abs");
  EXPECT_FALSE(resolve_storage_root(std::nullopt, std::nullopt));
  EXPECT_FALSE(resolve_storage_root(std::string("  "), std::nullopt));
}

class StorageRootDir : public StoreTest {};

TEST_F(StorageRootDir, ReadsTheEnvironmentAtEveryCall) {
  // The fixture has pointed HOME at home_, so "~" resolves there. The value changes several times
  // within one process, so a cached root would fail the later checks.
  root_env_.set("~/work/tv");
  EXPECT_EQ(storage_root_dir(), home_ / "work/tv");
  root_env_.set("~");
  EXPECT_EQ(storage_root_dir().string(), home_.string() + "/");
  root_env_.set("   ");
  EXPECT_EQ(storage_root_dir(), home_ / ".torvane");
  root_env_.unset();
  EXPECT_EQ(storage_root_dir(), home_ / ".torvane");
  root_env_.set("relative-root");
  EXPECT_EQ(storage_root_dir(), fs::path("relative-root"));
}

TEST_F(StorageRootDir, EnsureCreatesAPrivateRootAndItsSessionsFolder) {
  // Two levels are missing, so the parent folder has to be created as well.
  fs::path root = tmp_ / "deep" / "new-root";
  root_env_.set(root.string());
  auto made = ensure_storage_dir();
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, root);
  EXPECT_TRUE(fs::is_directory(root / "sessions"));
  // The mask leaves out the set-id and sticky bits. What remains must be 0700: full rights for the
  // owner, none for group and others.
  EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Success means only that the path exists: a regular file is accepted and left untouched, so
// callers cannot take the answer as proof of a folder.
TEST_F(StorageRootDir, EnsureAcceptsAnExistingFileAsRoot) {
  fs::path root = tmp_ / "a-file";
  write_file(root, "x");
  root_env_.set(root.string());
  auto made = ensure_storage_dir();
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, root);
  EXPECT_EQ(read_file(root), "x");
}

TEST_F(StorageRootDir, EnsureReportsARootThatCannotBeCreated) {
  write_file(tmp_ / "a-file", "x");
  // The parent is a regular file, so the system refuses to create anything below it, and its error
  // text ends the message.
  root_env_.set((tmp_ / "a-file" / "root").string());
  auto made = ensure_storage_dir();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "Failed to create storage dir: Not a directory");
}

TEST_F(StorageRootDir, StorageInfoListsThePathsInDeclaredOrder) {
  fs::path root = tmp_ / "tv";
  root_env_.set(root.string());
  auto info = get_storage_info();
  ASSERT_TRUE(info) << info.error();
  const std::string r = root.string();
  // Comparing the compact text, not parsed values, fixes the order of the members too.
  EXPECT_EQ(to_compact(*info), "{\"storage_dir\":\"" + r + "\",\"daemon_file\":\"" + r +
                                   "/daemon.json\",\"credentials_file\":\"" + r +
                                   "/credentials.json\",\"sessions_dir\":\"" + r +
                                   "/sessions\",\"events_file\":\"" + r +
                                   "/events.jsonl\",\"findings_file\":\"" + r +
                                   "/findings.json\",\"config_file\":\"" + r +
                                   "/config.json\",\"is_sandbox_isolated\":false}");
  // Asking for the paths creates the folders as a side effect.
  EXPECT_TRUE(fs::is_directory(root / "sessions"));
}

TEST_F(StorageRootDir, StorageInfoFailsWithTheCreationError) {
  write_file(tmp_ / "a-file", "x");
  root_env_.set((tmp_ / "a-file" / "root").string());
  auto info = get_storage_info();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "Failed to create storage dir: Not a directory");
}

TEST_F(StorageRootDir, EnsuringTheRootCopiesTheRunnerScriptsIntoIt) {
  // The script is laid out under sidecar in the current folder, so the test moves there first; the
  // fixture's TearDown moves back before it deletes tmp_.
  fs::current_path(tmp_);
  write_file(tmp_ / "sidecar" / "daemon-runner.mjs", "runner");
  for (const char* root_name : {"made-by-ensure", "made-by-storage-info"}) {
    fs::path root = tmp_ / root_name;
    root_env_.set(root.string());
    // Wrapping one side in std::string compares the characters; two char pointers would be
    // compared by address.
    if (root_name == std::string("made-by-ensure")) {
      ASSERT_TRUE(ensure_storage_dir());
    } else {
      ASSERT_TRUE(get_storage_info());
    }
    EXPECT_EQ(read_file(root / "daemon-runner.mjs"), "runner") << root_name;
  }
}

TEST(StoreText, SmallOperations) {
  EXPECT_EQ(text::trim("\t a b \xE2\x80\x83"), "a b");
  // The byte 0xFF cannot occur in UTF-8, so it comes out as the replacement character U+FFFD.
  EXPECT_EQ(text::path_text(fs::path("/x/\xFF" "y")), "/x/\xEF\xBF\xBDy");
  EXPECT_EQ(default_project_name(), "default");
  EXPECT_EQ(read_error_message("boom"), "Read error: boom");
  EXPECT_EQ(session_header_error("bad"), "Invalid session header: bad");
}

TEST(StoreText, ProjectNameIsTheLastComponent) {
  // Empty parts, a trailing slash and a trailing "." are skipped. A final ".." is not resolved but
  // gives the default name, as "/home/.." shows.
  struct Case {
    std::string cwd, project;
  } cases[] = {
      {"/home/u/proj", "proj"}, {"/home/u/proj/", "proj"}, {"/home/u/proj/.", "proj"},
      {"proj", "proj"},         {"", "default"},           {"/", "default"},
      {"/home/..", "default"},  {"..", "default"},         {"./x", "x"},
      {"//a//b//", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(project_name_of(c.cwd), c.project) << c.cwd;
}

}  // namespace
}  // namespace torvane::storage::testing
