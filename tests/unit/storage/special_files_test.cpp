// Named pipes and links to endless devices where the store expects its files:
// every command answers at once, a read with its own error, and the listing
// passes them over.
#include "storage/projects/project_commands.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/shared_views.hpp"
#include "storage_fixture.hpp"
#include "unit/special_files.hpp"

namespace torvane::storage::testing {
namespace {

using test_support::answer_of;
using test_support::link_to_endless_bytes;
using test_support::make_fifo;

class SpecialFiles : public StoreTest {
 protected:
  // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one. After a failure the caller gets an empty object.
  json create(const std::string& cwd) {
    auto created = create_shared_session(std::nullopt, cwd, std::nullopt);
    EXPECT_TRUE(created) << created.error();
    return created ? *created : json::object();
  }
  // A name the store gives session files, for an id of its own.
  static std::string session_file_name(const std::string& id) { return "2025-03-01T09-05-07-042Z_" + id + ".jsonl"; }
};

TEST_F(SpecialFiles, SharedViewsAnswerWithTheirReadError) {
  // Ties a file name in the root to the command that reads it and to the complete error text
  // expected.
  struct Case {
    const char* file;
    std::function<Result<json>()> read;
    const char* error;
  } cases[] = {
      {"findings.json", [] { return read_shared_findings(); }, "Failed to read findings: Not a regular file"},
      {"events.jsonl", [] { return read_shared_events(std::nullopt); }, "Failed to read events: Not a regular file"},
      {"credentials.json", [] { return read_shared_credentials(); },
       "Failed to read credentials: Not a regular file"},
  };
  for (const auto& c : cases) {
    for (bool pipe : {true, false}) {
      const fs::path file = root_ / c.file;
      // Frees the name for the next round, where the pipe made by the first round is still in
      // place. Removing a file that does not exist is no error, so the first round passes too.
      fs::remove(file);
      if (pipe) ASSERT_TRUE(make_fifo(file));
      else link_to_endless_bytes(file);
      // The answer has two layers: the outer one tells whether the command came back at all, the
      // inner one is the command's own result.
      auto read = answer_of(c.read, {file});
      ASSERT_TRUE(read) << c.file << " waited on the pipe";
      ASSERT_FALSE(*read) << c.file;
      EXPECT_EQ(read->error(), c.error) << c.file << (pipe ? " (pipe)" : " (link)");
    }
  }
}

TEST_F(SpecialFiles, RemovingAProjectPassesOverPipesNamedLikeItsFiles) {
  // A session of another project, which must outlive the removal of "demo".
  const json kept = create("/w/other");
  const json removed = create("/w/demo");
  const fs::path folder = fs::path(std::string(removed["filePath"])).parent_path();
  // One pipe looks like a session file in the project's folder, the other like an index file
  // directly under sessions. Opening a pipe for reading blocks until a writer appears, so looking
  // inside them for an id or a folder would hang the removal.
  const std::vector<fs::path> pipes{folder / session_file_name(crypto::uuid_v4()),
                                    sessions() / (crypto::uuid_v4() + ".json")};
  for (const auto& pipe : pipes) ASSERT_TRUE(make_fifo(pipe));

  auto answer = answer_of([] { return remove_project("demo"); }, pipes);
  ASSERT_TRUE(answer) << "remove_project waited on a pipe";
  ASSERT_TRUE(*answer) << answer->error();
  EXPECT_FALSE(fs::exists(std::string(removed["filePath"])));
  EXPECT_TRUE(fs::exists(std::string(kept["filePath"])));
  for (const auto& pipe : pipes) EXPECT_TRUE(fs::is_fifo(pipe)) << pipe;
}

TEST_F(SpecialFiles, ASessionIndexNamingAPipeIsAReadError) {
  const std::string id = crypto::uuid_v4();
  // The pipe lies outside the sessions folder, so the "filePath" in the index file written below
  // is what leads the command to it.
  const fs::path pipe = tmp_ / "elsewhere" / session_file_name(id);
  ASSERT_TRUE(make_fifo(pipe));
  write_file(sessions() / (id + ".json"), json{{"id", id}, {"filePath", pipe.string()}}.dump());

  auto read = answer_of([&] { return read_session_messages(id); }, {pipe});
  ASSERT_TRUE(read) << "read_session_messages waited on the pipe";
  ASSERT_FALSE(*read);
  EXPECT_EQ(read->error(), "Failed to open session: Not a regular file");
}

TEST_F(SpecialFiles, TheListingPassesOverPipesAndEndlessLinks) {
  const json session = create("/w/demo");
  const fs::path folder = fs::path(std::string(session["filePath"])).parent_path();
  // The pipe and the link sit beside a real session file and have names of the right form, so the
  // name alone cannot rule them out.
  const fs::path pipe = folder / session_file_name(crypto::uuid_v4());
  ASSERT_TRUE(make_fifo(pipe));
  link_to_endless_bytes(folder / session_file_name(crypto::uuid_v4()));

  auto listed = answer_of([] { return list_shared_sessions(); }, {pipe});
  ASSERT_TRUE(listed) << "list_shared_sessions waited on the pipe";
  ASSERT_TRUE(*listed) << listed->error();
  // Neither special file may add an entry or make the whole listing fail.
  ASSERT_EQ((*listed)->size(), 1u);
  EXPECT_EQ((**listed)[0]["id"], session["id"]);
}

}  // namespace
}  // namespace torvane::storage::testing
