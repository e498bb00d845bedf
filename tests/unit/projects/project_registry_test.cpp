/*
 * Checks the project list from its text form up to the commands that change it. The first two
 * tests call the parser and the sort rule directly; the others use the store fixture, where
 * projects.json, the list of removed projects and the sessions together decide what is listed.
 * They save such state, run a command, then load the lists again or compare the raw file text. The
 * branch test changes PATH for the whole process and has to restore it before git is needed again.
 */
#include "storage/projects/project_registry.hpp"

#include <gtest/gtest.h>

#include "git_fixture.hpp"
#include "storage/projects/project_commands.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/side_lists.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::storage {
namespace {
using testing::make_repo;
using testing::read_file;
using testing::StoreTest;
using testing::write_file;
namespace fs = std::filesystem;

// An item may be an object or an array. The object may leave out branch but not pinned; the array
// needs exactly four elements, so a missing branch must be written as null. A known key given
// twice is refused, while "x" twice inside the unknown "extra" is accepted. A byte order mark in
// front makes the text unreadable.
TEST(ProjectParsing, StrictReading) {
  struct Case {
    const char* text;
    bool ok;
    std::optional<std::string> first_branch;
  };
  const Case cases[] = {
      {R"([{"name":"a","path":"/p","pinned":true,"branch":"dev","extra":{"x":1,"x":2}}])", true, "dev"},
      {R"([{"name":"a","path":"/p","pinned":false,"branch":null}])", true, std::nullopt},
      {R"([{"name":"a","path":"/p","pinned":false}])", true, std::nullopt},
      {R"([["a","/p",true,"b"]])", true, "b"},
      {R"([["a","/p",true,null]])", true, std::nullopt},
      {R"([["a","/p",true]])", false, {}},
      {R"([["a","/p",true,null,1]])", false, {}},
      {R"([{"name":"a","path":"/p"}])", false, {}},
      {R"([{"name":"a","path":"/p","pinned":"yes"}])", false, {}},
      {R"([{"name":"a","name":"b","path":"/p","pinned":true}])", false, {}},
      {R"([{"name":"a","path":"/p","pinned":true,"branch":3}])", false, {}},
      {R"({"name":"a"})", false, {}},
      {"[] \t\r\n", true, {}},
      {"[] x", false, {}},
      {"\xEF\xBB\xBF[]", false, {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_projects(c.text);
    EXPECT_EQ(parsed.ok(), c.ok) << c.text;
    // first_branch counts only for accepted, non-empty lists; in the other cases its value is a
    // filler.
    if (parsed.ok() && !parsed->empty()) {
      EXPECT_EQ(parsed->front().branch, c.first_branch) << c.text;
    }
  }
}

TEST(ProjectOrder, PinnedFirstThenFullyLowerCasedNames) {
  auto before = [](const char* a, bool pa, const char* b, bool pb) {
    return compare_projects({a, "", pa, std::nullopt}, {b, "", pb, std::nullopt});
  };
  EXPECT_TRUE(before("zeta", true, "Alpha", false));
  EXPECT_TRUE(before("alpha", false, "Beta", false));
  EXPECT_TRUE(before("Beta", false, "beta2", false));
  // Names that differ only in case rank as equal, so both directions must be false. std::sort and
  // its kin need this of a comparison.
  EXPECT_FALSE(before("Demo", false, "demo", false));
  EXPECT_FALSE(before("demo", false, "Demo", false));
  EXPECT_TRUE(before("Ärger", false, "ärgerlich", false));  // non-ASCII capitals fold too
  EXPECT_TRUE(before("Ωmega", false, "ωmegb", false));
  // Folded names compare by character code, not by a language's alphabet: ä lies above z, so
  // "zeta" comes first.
  EXPECT_TRUE(before("zeta", false, "Ärger", false));
}

class ProjectRegistry : public StoreTest {
 protected:
  // Returns the new session's id, or an empty string after recording the failure, so a test goes
  // on with an id that matches nothing.
  std::string make_session(const std::string& cwd) {
    auto made = create_shared_session(std::string("t"), cwd, std::nullopt);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    return made.ok() ? (*made)["id"].get<std::string>() : "";
  }
  fs::path projects_path() const { return root_ / "projects.json"; }
};

// A missing branch is left out, not written as null, while an empty path is still written. The
// file text has no line break at its end, and an empty list is just "[]".
TEST_F(ProjectRegistry, SaveWritesThePrettyLayoutAndDropsMissingBranch) {
  EXPECT_TRUE(save_projects({{"a", "/x", true, "dev"}, {"b", "", false, std::nullopt}}));
  EXPECT_EQ(read_file(projects_path()),
            "[\n  {\n    \"name\": \"a\",\n    \"path\": \"/x\",\n    \"pinned\": true,\n    \"branch\": \"dev\"\n  },\n"
            "  {\n    \"name\": \"b\",\n    \"path\": \"\",\n    \"pinned\": false\n  }\n]");
  EXPECT_EQ(serialize_project_item({"a", "/x", true, std::nullopt}), R"({"name":"a","path":"/x","pinned":true})");
  EXPECT_TRUE(save_projects({}));
  EXPECT_EQ(read_file(projects_path()), "[]");
}

// "main" is the answer for an existing folder without a branch name to report: the detached
// repository gives "main" although its branch was main2. No value at all means that the folder is
// missing, the path is empty or git could not be run.
TEST_F(ProjectRegistry, BranchLookupWithRealGit) {
  make_repo(tmp_ / "repo", "feature-x");
  make_repo(tmp_ / "detached", "main2");
  ASSERT_TRUE(testing::git(tmp_ / "detached", {"checkout", "-q", "--detach"}));
  fs::create_directories(tmp_ / "plain");
  EXPECT_EQ(current_git_branch((tmp_ / "repo").string()), "feature-x");
  EXPECT_EQ(current_git_branch((tmp_ / "detached").string()), "main");
  EXPECT_EQ(current_git_branch((tmp_ / "plain").string()), "main");
  EXPECT_EQ(current_git_branch((tmp_ / "missing").string()), std::nullopt);
  EXPECT_EQ(current_git_branch(""), std::nullopt);
  // The value is copied into a string because the pointer from getenv may not survive the setenv
  // that follows.
  const std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", (tmp_ / "empty-bin").c_str(), 1);
  EXPECT_EQ(current_git_branch((tmp_ / "repo").string()), std::nullopt);
  ::setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(ProjectRegistry, ListingMergesStoredAndSessionProjectsInOrder) {
  EXPECT_EQ(list_all_projects().value(), ordered_json::array());
  make_repo(tmp_ / "w" / "api", "dev");
  // Two session folders share the last part "api", so they fall together into one project. The one
  // in v is made first and the one in w is pinned, which shows that the pin decides the path.
  fs::create_directories(tmp_ / "v" / "api");
  make_session((tmp_ / "v" / "api").string());
  const std::string pinned_id = make_session((tmp_ / "w" / "api").string());
  (void)pin_session(pinned_id, true);
  make_session((tmp_ / "gone" / "hidden").string());
  make_session((tmp_ / "Beta").string());
  EXPECT_TRUE(save_projects({{"demo", "/d1", false, std::nullopt},
                 {"zeta", "/z", true, "z"},
                 {"demo", "/d2", false, "b"},
                 {"alpha", "/a", false, std::nullopt},
                 {"beta2", "/b2", false, std::nullopt},
                 {"hidden", "/h", true, std::nullopt}}));
  // "hidden" is both a stored, pinned project and the last part of a session's folder; the removed
  // list has to suppress it from both sources.
  EXPECT_TRUE(save_removed_projects({"hidden"}));
  const auto listed = list_all_projects().value();
  std::vector<std::string> names;
  for (const auto& p : listed) names.push_back(p["name"].get<std::string>());
  // zeta leads as the only pinned project; a pinned session does not pin its project, so api stays
  // among the rest. Those sort without regard to case: alpha, api, Beta, beta2, demo.
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "api", "Beta", "beta2", "demo"}));
  // The later "demo" wins; the session project takes the pinned session's folder.
  EXPECT_EQ(listed[5].dump(), R"({"name":"demo","path":"/d2","pinned":false,"branch":"b"})");
  EXPECT_EQ(listed[2]["path"], (tmp_ / "w" / "api").string());
  EXPECT_EQ(listed[2]["branch"], "dev");
  EXPECT_FALSE(listed[3].contains("branch"));  // its folder does not exist
}

TEST_F(ProjectRegistry, UnreadableFileIsKeptAsideNotOverwritten) {
  const std::string broken = R"([{"name":"keep","path":"/k"}])";  // lacks "pinned"
  write_file(projects_path(), broken);
  make_session((tmp_ / "s" / "fromsession").string());
  auto listed = list_all_projects().value();
  // One item without "pinned" makes the whole file unreadable, so "keep" is not listed, but
  // session projects still are.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "fromsession");
  EXPECT_EQ(read_file(projects_path()), broken);  // reading changes nothing

  (void)pin_project("fromsession", true);
  EXPECT_EQ(read_file(root_ / "projects.json.unreadable"), broken);
  // The pinned project was in no readable list, so a new entry is added with the folder taken from
  // its session.
  EXPECT_EQ(load_projects(), (std::vector<ProjectItem>{
                                 {"fromsession", (tmp_ / "s" / "fromsession").string(), true, std::nullopt}}));
  write_file(projects_path(), "not json");
  (void)create_new_project("n", (tmp_ / "n").string());
  // The name .unreadable is already taken, so the second copy gets -1 and the first one stays as
  // it was.
  EXPECT_EQ(read_file(root_ / "projects.json.unreadable-1"), "not json");
  EXPECT_EQ(read_file(root_ / "projects.json.unreadable"), broken);
}

TEST_F(ProjectRegistry, CreateNewProject) {
  auto blank = create_new_project(" \t ", "");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "Project name cannot be empty");
  EXPECT_FALSE(fs::exists(projects_path()));

  EXPECT_TRUE(save_removed_projects({"demo", "other", "demo"}));
  auto made = create_new_project(" demo ", "");
  ASSERT_TRUE(made.ok());
  const fs::path folder = home_ / ".torvane" / "workspaces" / "demo";
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(made->dump(), R"({"name":"demo","path":")" + folder.string() + R"(","pinned":false,"branch":"main"})");
  // Creating a project takes its name off the removed list, both copies of "demo" here; otherwise
  // the new project would stay hidden.
  EXPECT_EQ(load_removed_projects(), (TextList{"other"}));

  (void)create_new_project("x", (tmp_ / "made" / "x").string());
  EXPECT_TRUE(fs::is_directory(tmp_ / "made" / "x"));
  (void)pin_project("demo", true);
  (void)create_new_project("demo", (tmp_ / "again").string());
  const auto items = load_projects();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "x");
  // Creating a known name again replaces its entry: demo moves behind x, gets the new path and
  // loses its pin. The branch is "main" because the new folder is no repository.
  EXPECT_EQ(items[1], (ProjectItem{"demo", (tmp_ / "again").string(), false, "main"}));
}

TEST_F(ProjectRegistry, PinProject) {
  EXPECT_TRUE(save_projects({{"demo", "/1", false, std::nullopt}, {"demo", "/2", false, std::nullopt}}));
  (void)pin_project("demo", true);
  auto items = load_projects();
  // With a doubled name only the first entry is changed.
  EXPECT_TRUE(items[0].pinned);
  EXPECT_FALSE(items[1].pinned);
  (void)pin_project(" demo", true);
  items = load_projects();
  ASSERT_EQ(items.size(), 3u);
  // pin_project does not trim, unlike create_new_project, so " demo" is a different name. It
  // matches no entry and no session, and is added with an empty path.
  EXPECT_EQ(items[2], (ProjectItem{" demo", "", true, std::nullopt}));
}

}  // namespace
}  // namespace torvane::storage
