/*
 * Checks how a new session is named and what is written for it. The first test covers the pure
 * naming helpers; the others call create_shared_session in a temporary store, then compare the
 * reply with the files on disk. The id and time are new at each call, so the tests take them from
 * the reply and build the expected paths and texts around them.
 */
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_layout.hpp"
#include "storage_fixture.hpp"

namespace torvane::storage::testing {
namespace {

// Slashes, backslashes and colons each become one dash, and dashes at either end are dropped.
// Neighbours are not merged: "a//b::c" gives "a--b--c", while "---" leaves nothing. Bytes outside
// ASCII pass through unchanged.
TEST(SessionLayout, WorkingFolderSlugs) {
  struct Case {
    std::string cwd, slug;
  } cases[] = {
      {"C:\\work\\demo", "C--work-demo"},
      {"/home/u/proj/", "home-u-proj"},
      {"", ""},
      {"-x-", "x"},
      {"a//b::c", "a--b--c"},
      {"---", ""},
      {"/home/\xC3\xA9t\xC3\xA9", "home-\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(working_folder_slug(c.cwd), c.slug) << c.cwd;
    // The dashes around the slug are put there even when it is empty, so the folder is then
    // "----".
    EXPECT_EQ(session_folder("/s", c.cwd), fs::path("/s/--" + c.slug + "--")) << c.cwd;
  }
  // Only the colons of the time are replaced; the dot before the milliseconds stays.
  EXPECT_EQ(session_file_name("2025-03-01T09:05:07.042Z", "abc"), "2025-03-01T09-05-07.042Z_abc.jsonl");
  EXPECT_EQ(index_file("/s", "abc"), fs::path("/s/abc.json"));
}

class CreateSession : public StoreTest {};

TEST_F(CreateSession, WritesTheHeaderLineByteForByte) {
  const std::string cwd = "/home/u/proj\xC3\xA9 \"q\"\\\t\x1F/";
  auto created = create_shared_session(std::nullopt, cwd, std::nullopt);
  ASSERT_TRUE(created) << created.error();
  const std::string id = (*created)["id"], ts = (*created)["createdAt"];

  // Both values go into the expected text below, so their form is checked here first; otherwise a
  // malformed id would simply match itself.
  EXPECT_TRUE(is_uuid_v4(id)) << id;
  EXPECT_TRUE(is_timestamp(ts)) << ts;

  std::string stamp = ts;
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  // The outer slashes are gone and the backslash has become a dash, while the quotes, the tab and
  // the control byte stay in the folder name.
  fs::path file = sessions() / "--home-u-proj\xC3\xA9 \"q\"-\t\x1F--" / (stamp + "_" + id + ".jsonl");
  EXPECT_EQ((*created)["filePath"], file.string());
  // The header keeps the cwd as given, with its final slash. Members stand in alphabetical order,
  // the tab and the control byte are escaped, and the accented letter is written as plain UTF-8.
  EXPECT_EQ(read_file(file), "{\"cwd\":\"/home/u/proj\xC3\xA9 \\\"q\\\"\\\\\\t\\u001f/\",\"id\":\"" + id +
                                 "\",\"timestamp\":\"" + ts +
                                 "\",\"type\":\"session\",\"version\":3}\n");
}

TEST_F(CreateSession, WritesTheIndexFilePretty) {
  // All three values are given, so no default takes part; the project is the last part of the cwd.
  // The expected text has no newline at its end.
  auto created = create_shared_session(std::string("T\xC3\xADtulo"), std::string("/w/demo"),
                                       std::string("codex"));
  ASSERT_TRUE(created) << created.error();
  const std::string id = (*created)["id"], ts = (*created)["createdAt"];
  const std::string file = (*created)["filePath"];
  const std::string expected = "{\n"
                               "  \"createdAt\": \"" + ts + "\",\n"
                               "  \"cwd\": \"/w/demo\",\n"
                               "  \"engine\": \"codex\",\n"
                               "  \"filePath\": \"" + file + "\",\n"
                               "  \"id\": \"" + id + "\",\n"
                               "  \"messageCount\": 0,\n"
                               "  \"project\": \"demo\",\n"
                               "  \"title\": \"T\xC3\xADtulo\",\n"
                               "  \"updatedAt\": \"" + ts + "\"\n"
                               "}";
  EXPECT_EQ(read_file(sessions() / (id + ".json")), expected);
  // The reply is the same object, members in the same order.
  EXPECT_EQ(to_pretty(*created), expected);
}

TEST_F(CreateSession, DefaultsComeFromTheCurrentFolder) {
  fs::path demo = tmp_ / "work" / "demo";
  fs::create_directories(demo);
  // With no cwd given, the process's current folder is used, and both the project and the title
  // follow from its name.
  fs::current_path(demo);
  auto created = create_shared_session(std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ((*created)["cwd"], demo.string());
  EXPECT_EQ((*created)["project"], "demo");
  EXPECT_EQ((*created)["title"], "demo session");
  EXPECT_EQ((*created)["engine"], "pi");
  EXPECT_EQ((*created)["messageCount"], 0);
  EXPECT_EQ((*created)["createdAt"], (*created)["updatedAt"]);
  fs::path file = std::string((*created)["filePath"]);
  // The place of the temporary folder varies, so the expected name is worked out with the slug
  // function.
  EXPECT_EQ(file.parent_path(), sessions() / ("--" + working_folder_slug(demo.string()) + "--"));
  EXPECT_EQ(file.extension(), ".jsonl");
  EXPECT_EQ(file.filename().string().find(':'), std::string::npos);
}

TEST_F(CreateSession, GivenTextsAreTakenAsTheyAre) {
  struct Case {
    std::string cwd, folder, project;
  } cases[] = {
      {"", "----", "default"},
      {"/", "----", "default"},
      {"C:\\", "--C--", "C:\\"},  // a backslash separates nothing on this platform
      {"-x-", "--x--", "-x-"},
      {"/does/not/exist", "--does-not-exist--", "exist"},
  };
  // The cwd is neither checked nor cleaned up: a folder that doesn't exist is accepted, and "-x-"
  // keeps its dashes as the project although the slug loses them. Where no last part remains, as
  // for "/" or an empty text, the project is "default".
  for (const auto& c : cases) {
    auto created = create_shared_session(std::string(""), c.cwd, std::nullopt);
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ((*created)["cwd"], c.cwd);
    EXPECT_EQ((*created)["project"], c.project) << c.cwd;
    EXPECT_EQ((*created)["title"], "") << "an empty title stays empty";
    EXPECT_EQ(fs::path(std::string((*created)["filePath"])).parent_path(), sessions() / c.folder);
  }
  // A missing title is made from the project name, unlike the empty one above. The empty cwd
  // counts as given, so the current folder is not used.
  auto unnamed = create_shared_session(std::nullopt, std::string(""), std::nullopt);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ((*unnamed)["title"], "default session");
}

TEST_F(CreateSession, FailsWhenTheSessionFileCannotBeWritten) {
  // The cwd "/blocked" leads to the folder "--blocked--"; a plain file of that name makes the
  // system refuse the path.
  write_file(sessions() / "--blocked--", "a file where the folder should be");
  auto created = create_shared_session(std::nullopt, std::string("/blocked"), std::nullopt);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "Failed to create session file: Not a directory");
  // Index files lie at the top of the sessions folder, so a look without descending is enough. An
  // index left here would name a session file that doesn't exist.
  for (const auto& e : fs::directory_iterator(sessions()))
    EXPECT_NE(e.path().extension(), ".json") << "no index file is written";
}

TEST_F(CreateSession, CreatesAMissingSessionsFolder) {
  // Both the sessions folder and the project's folder inside it have to be made on the way.
  fs::remove_all(sessions());
  auto created = create_shared_session(std::nullopt, std::string("/p"), std::nullopt);
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(fs::exists(std::string((*created)["filePath"])));
}

}  // namespace
}  // namespace torvane::storage::testing
