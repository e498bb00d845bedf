// Store files nested far deeper than the reader takes: each is skipped or
// refused with the parser's error, as any invalid JSON is, and nothing
// recursive ever meets the depth.
#include "storage/projects/project_commands.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/shared_views.hpp"
#include "storage/side_lists.hpp"
#include "storage_fixture.hpp"
#include "unit/base/deep_json.hpp"

namespace torvane::storage::testing {
namespace {

// Levels of nesting in the files the tests write, far past kMaxJsonDepth.
constexpr std::size_t kDeep = 100000;
const std::string kTooDeep = "recursion limit exceeded";

// Creates real sessions through the store's own commands, so that a test can then damage a file
// that was valid a moment before.
class DeepFiles : public StoreTest {
 protected:
  // A session of this program's shape with one ordinary message.
  std::string make_session(const std::string& cwd) {
    auto created = create_shared_session(std::nullopt, cwd, std::nullopt);
    EXPECT_TRUE(created) << created.error();
    std::string id = (*created)["id"];
    EXPECT_TRUE(append_session_message(id, "user", "hello", std::nullopt));
    return id;
  }
  fs::path session_file(const std::string& id) {
    auto read = read_session_messages(id);
    EXPECT_TRUE(read) << read.error();
    return std::string((*read)["filePath"]);
  }
  // The session's entry in the listing, or a null JSON value when the listing leaves it out; tests
  // compare with nullptr to tell.
  json listed(const std::string& id) {
    auto all = list_shared_sessions();
    EXPECT_TRUE(all);
    for (const auto& s : *all)
      if (s["id"] == id) return s;
    return nullptr;
  }
};

TEST_F(DeepFiles, ADeepMessageLineIsSkippedByTheListingAndTheReader) {
  std::string id = make_session("/w/demo");
  fs::path file = session_file(id);
  json line = {{"type", "message"}, {"message", {{"role", "user"}, {"content", "deep"}}}};
  std::string text = line.dump();
  // Splices the nesting in before the closing brace, as the line's last member. Working on the
  // text means no JSON value of that depth is ever built here.
  text.insert(text.size() - 1, ",\"parts\":" + deep_json::nested_arrays(kDeep));
  write_file(file, read_file(file) + text + "\n");
  // A line that reaches the limit exactly (the line and its message are two
  // levels) is an ordinary line, so the limit is what skips the other.
  line["message"]["parts"] = json::parse(deep_json::nested_arrays(kMaxJsonDepth - 2));
  write_file(file, read_file(file) + line.dump() + "\n");

  // The file holds three messages: "hello", the deep one and the one at the limit. Both of the
  // last two say "deep", so it is the count of 2 that shows one was skipped.
  EXPECT_EQ(listed(id)["messageCount"], 2);
  auto read = read_session_messages(id);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ((*read)["messages"].size(), 2u);
  EXPECT_EQ((*read)["messages"][0]["text"], "hello");
  EXPECT_EQ((*read)["messages"][1]["text"], "deep");
}

TEST_F(DeepFiles, ADeepHeaderIsNoSession) {
  std::string id = make_session("/w/demo");
  fs::path file = session_file(id);
  // Keeps everything after the header line, so the messages stay valid and only the header is bad.
  std::string rest = read_file(file).substr(read_file(file).find('\n') + 1);
  write_file(file,
             "{\"id\":\"" + id + "\",\"type\":\"session\",\"x\":" + deep_json::nested_objects(kDeep) + "}\n" + rest);
  // Without its index file the session has only the damaged header to be known by.
  fs::remove(sessions() / (id + ".json"));

  EXPECT_EQ(listed(id), nullptr);
  auto read = read_session_messages(id);
  ASSERT_FALSE(read);
  // Finding the prefix at position 0 means the error starts with it. The column is left open,
  // since it depends on the text ahead of the nesting.
  EXPECT_EQ(read.error().rfind("Invalid session header: parse error at line 1, column ", 0), 0u) << read.error();
  EXPECT_NE(read.error().find(kTooDeep), std::string::npos) << read.error();
}

TEST_F(DeepFiles, ADeepIndexFileIsLeftOutAndRefusedOnReading) {
  const std::string id = "c0ffee00-0000-4000-8000-000000000001";
  // This session has an index file and no message file, so the index is what both the listing and
  // the reader trip over.
  write_file(sessions() / (id + ".json"),
             "{\"id\":\"" + id + "\",\"title\":\"t\",\"extra\":" + deep_json::nested_arrays(kDeep) + "}");
  std::string ok_id = make_session("/w/other");

  EXPECT_EQ(listed(id), nullptr);
  // One unusable index file does not cost the listing its other sessions.
  EXPECT_NE(listed(ok_id), nullptr);
  auto read = read_session_messages(id);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().rfind("Invalid JSON: parse error at line 1, column ", 0), 0u) << read.error();
  EXPECT_NE(read.error().find(kTooDeep), std::string::npos);
  // A rename reads the index file, finds it unusable and leaves it as it is.
  std::string before = read_file(sessions() / (id + ".json"));
  // The rename reports success although it changes nothing, so a caller can't tell from the result
  // that the title was not stored.
  EXPECT_TRUE(rename_session(id, "new"));
  EXPECT_EQ(read_file(sessions() / (id + ".json")), before);
}

TEST_F(DeepFiles, DeepSideListsAndRegistryReadAsEmpty) {
  std::string id = make_session("/w/demo");
  // Each file holds a valid entry beside the deep one. If any part of it were used, the title
  // would be "mine", the session pinned and project "p" listed.
  write_file(root_ / "session_titles.json", "{\"" + id + "\":\"mine\",\"x\":" + deep_json::nested_objects(kDeep) + "}");
  write_file(root_ / "pinned_sessions.json", "[\"" + id + "\"," + deep_json::nested_arrays(kDeep) + "]");
  write_file(root_ / "projects.json",
             "[{\"name\":\"p\",\"path\":\"/p\",\"pinned\":true,\"x\":" + deep_json::nested_arrays(kDeep) + "}]");

  EXPECT_TRUE(load_session_titles().empty());
  EXPECT_TRUE(load_pinned_sessions().empty());
  json session = listed(id);
  // With the title list read as empty, the title falls back to the first message's text.
  EXPECT_EQ(session["title"], "hello");
  EXPECT_EQ(session["pinned"], false);
  auto projects = list_all_projects();
  ASSERT_TRUE(projects);
  ASSERT_EQ(projects->size(), 1u);
  // The one project comes from the session's directory, /w/demo, and is named after its last part;
  // the registry's "p" is gone.
  EXPECT_EQ((*projects)[0]["name"], "demo");
}

TEST_F(DeepFiles, DeepDaemonFilesGiveTheirParseErrors) {
  write_file(root_ / "findings.json", deep_json::nested_arrays(kDeep));
  write_file(root_ / "credentials.json", "{\"k\":" + deep_json::nested_objects(kDeep) + "}");
  write_file(root_ / "events.jsonl", "{\"n\":1}\n" + deep_json::nested_arrays(kDeep) + "\n{\"n\":2}\n");

  auto findings = read_shared_findings();
  ASSERT_FALSE(findings);
  // The nesting is the whole file, with nothing ahead of it, so the column is fixed and the
  // message can be compared in full.
  EXPECT_EQ(findings.error(), "Invalid findings JSON: parse error at line 1, column 129: " + kTooDeep);
  auto credentials = read_shared_credentials();
  ASSERT_FALSE(credentials);
  EXPECT_EQ(credentials.error().rfind("Invalid credentials JSON: parse error", 0), 0u);
  // Events are parsed line by line, so the bad middle line is dropped and its neighbours stay. The
  // two files above are single documents and fail as a whole.
  auto events = read_shared_events(std::nullopt);
  ASSERT_TRUE(events);
  EXPECT_EQ(*events, json::parse(R"([{"n":1},{"n":2}])"));
}

}  // namespace
}  // namespace torvane::storage::testing
