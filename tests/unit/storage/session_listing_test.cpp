/*
 * Exercises the session listing from files on disk to sorted JSON entries. Tests write session
 * files and JSON index files into the fixture's sessions folder, then either summarize one file or
 * list the folder and compare the entries. Side data such as pins, removed ids and renamed titles
 * is saved through the store's own functions before listing, since the listing reads it at that
 * moment. The last test calls the ordering function directly on hand-made entries.
 */
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_files.hpp"
#include "storage/sessions/session_listing.hpp"
#include "storage/side_lists.hpp"
#include "storage_fixture.hpp"

namespace torvane::storage::testing {
namespace {

// An empty timestamp leaves the key out instead of writing an empty text, so a test can have
// messages that do not move updatedAt. The newline belongs to the result, so lines can be joined
// with +.
std::string message_line(const std::string& role, const json& content, const std::string& timestamp = "") {
  json line = {{"type", "message"}, {"message", {{"role", role}, {"content", content}}}};
  if (!timestamp.empty()) line["timestamp"] = timestamp;
  return line.dump() + "\n";
}

class Listing : public StoreTest {
 protected:
  // The folder takes the first four characters of the id, so sessions whose ids start differently
  // land in different folders. The file name ends in the full id, which is also what
  // read_session_messages is asked for.
  fs::path write_session(const std::string& id, const std::string& cwd, const std::string& body,
                         const std::string& timestamp = "2025-01-01T00:00:00.000Z") {
    fs::path file = sessions() / ("--" + id.substr(0, 4) + "--") / ("t_" + id + ".jsonl");
    write_file(file, header_line(id, cwd, timestamp) + body);
    return file;
  }
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns json.
  json list() {
    auto listed = list_shared_sessions();
    EXPECT_TRUE(listed);
    return *listed;
  }
  // Rewrites the same file on each call, so the cases do not see each other. The file name does
  // not contain the id; an id shown in a title must therefore come from the header line.
  std::string title_of(const std::string& body, const std::string& cwd = "/w/demo",
                       const std::string& id = "0123456789abcdef") {
    fs::path file = sessions() / "title.jsonl";
    write_file(file, header_line(id, cwd) + body);
    auto s = summarize_session_file(file);
    return s ? std::string((*s)["title"]) : "<none>";
  }
};

TEST_F(Listing, EmptyWithoutSessions) {
  // A fresh folder, a folder holding only other file types and a missing folder all give an empty
  // array, not an error.
  EXPECT_EQ(list(), json::array());
  write_file(sessions() / "notes.txt", "x");
  write_file(sessions() / "--a--" / "x.log", "x");
  EXPECT_EQ(list(), json::array());
  fs::remove_all(sessions());
  EXPECT_EQ(list(), json::array());
}

TEST_F(Listing, FilesWithoutASessionHeaderGiveNoEntry) {
  const std::string rest = message_line("user", "hi");
  // The bad first lines are, in order: empty, not JSON, the wrong type, no id, an id that is a
  // number, not an object, and a valid header behind a UTF-8 byte order mark. A valid user message
  // follows each one, which shows that later lines do not make up for the header.
  for (std::string first : {"", "not json", "{\"type\":\"message\",\"id\":\"x\"}", "{\"type\":\"session\"}",
                            "{\"type\":\"session\",\"id\":5}", "[1]", "\xEF\xBB\xBF{\"type\":\"session\",\"id\":\"x\"}"}) {
    fs::path file = sessions() / "bad.jsonl";
    write_file(file, first + "\n" + rest);
    EXPECT_FALSE(summarize_session_file(file)) << first;
    EXPECT_EQ(list(), json::array()) << first;
  }
  EXPECT_FALSE(summarize_session_file(sessions() / "missing.jsonl"));
}

TEST_F(Listing, SummaryCountsMessagesAndTakesTheLastTimestamp) {
  // Four lines count as messages: the user's, the two from the assistant, and the last one, which
  // has no message body and a numeric timestamp. The broken, blank and custom lines do not count.
  // updatedAt ends at second 05: the custom line's 09 is ignored, and the number 7 does not
  // replace a text timestamp.
  fs::path file = write_session("11111111-aaaa", "/w/demo",
                                message_line("user", "Refactor the parser\nand add tests", "2025-01-01T00:00:01.000Z") +
                                    message_line("assistant", "ok") + "{broken\n\n" +
                                    "{\"type\":\"custom\",\"timestamp\":\"2025-01-01T00:00:09.000Z\"}\n" +
                                    message_line("assistant", "done", "2025-01-01T00:00:05.000Z") +
                                    "{\"type\":\"message\",\"timestamp\":7}\n");
  auto s = summarize_session_file(file);
  ASSERT_TRUE(s);
  // The whole text is compared, so an added, missing or renamed member fails here. The members
  // stand in alphabetical order, as the JSON library sorts object keys.
  EXPECT_EQ(to_compact(*s), "{\"createdAt\":\"2025-01-01T00:00:00.000Z\",\"cwd\":\"/w/demo\",\"engine\":\"pi\","
                            "\"filePath\":" + json(file.string()).dump() +
                            ",\"id\":\"11111111-aaaa\",\"messageCount\":4,\"project\":\"demo\","
                            "\"title\":\"Refactor the parser\",\"updatedAt\":\"2025-01-01T00:00:05.000Z\"}");
}

TEST_F(Listing, TitleRules) {
  const std::string sixty(60, 'a');
  std::string sixty_wide;
  // Each character takes two bytes, so this text has 60 characters in 120 bytes. It must come
  // through uncut, which shows that the title limit counts characters and not bytes.
  for (int i = 0; i < 60; ++i) sixty_wide += "\xC3\xA9";
  // The title is the first line of the first user message that has text, trimmed and cut after 60
  // characters. An empty message is passed over, so "" then "second" gives "second". A message
  // with text but a blank first line ends the search: "\nHello" then "later" gives the fallback
  // "demo (01234567)". For content given as parts, the first text part decides; if it is empty,
  // the next message is tried, not the next part. The role must be exactly "user".
  struct Case {
    std::string body, title;
  } cases[] = {
      {message_line("user", "  Hello there  \r\nsecond"), "Hello there"},
      {message_line("user", sixty), sixty},
      {message_line("user", sixty + "b"), sixty + "..."},
      {message_line("user", sixty_wide), sixty_wide},
      {message_line("user", sixty_wide + "x"), sixty_wide + "..."},
      {message_line("assistant", "not me") + message_line("user", "me"), "me"},
      {message_line("user", "") + message_line("user", "second"), "second"},
      {message_line("user", "\nHello") + message_line("user", "later"), "demo (01234567)"},
      {message_line("user", "   ") + message_line("user", "later"), "demo (01234567)"},
      {message_line("user", json::parse(R"([{"type":"image"},{"type":"text","text":"from part"},{"type":"text","text":"no"}])")),
       "from part"},
      {message_line("user", json::parse(R"([{"type":"text","text":""},{"type":"text","text":"skipped"}])")) +
           message_line("user", "next message"),
       "next message"},
      {message_line("user", json::object()) + message_line("USER", "x"), "demo (01234567)"},
      {"", "demo (01234567)"},
  };
  for (const auto& c : cases) EXPECT_EQ(title_of(c.body), c.title) << c.body;
  // The fallback joins the project, taken from the last part of cwd, with the first eight
  // characters of the id. An empty cwd gives "Session" instead of a project, "/" has no last part
  // and gives "default", and an id shorter than eight characters is used whole.
  EXPECT_EQ(title_of("", ""), "Session 01234567");
  EXPECT_EQ(title_of("", "/"), "default (01234567)");
  EXPECT_EQ(title_of("", "/w/x", "abc"), "x (abc)");
}

// The listing reads lines with a scanner of its own; it must agree with a
// JSON reader on what a line says.
TEST_F(Listing, ScannedLinesAgreeWithAJsonReader) {
  fs::path file = write_session("22222222-bbbb", "/w/demo",
                                std::string("{\"type\":\"message\",\"n\":1e400}\n") +              // overflow: skipped
                                    "{\"t\\u0079pe\":\"message\",\"message\":{\"role\":\"user\","  // escaped key
                                    "\"content\":\"a\\u00e9\\nb\"}}\n" +
                                    "{\"type\":\"message\",\"type\":\"custom\"}\n" +  // the last key wins
                                    "{\"type\":\"message\"} trailing\n" +              // not one value: skipped
                                    std::string("{\"type\":\"message\"}\0 }}]]\n", 25));  // a NUL byte: skipped
  auto s = summarize_session_file(file);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["messageCount"], 1);
  // The \n inside the JSON text is decoded before the title is cut at the first line, so "b" is
  // dropped and the escaped e9 becomes the two bytes of "é".
  EXPECT_EQ((*s)["title"], "a\xC3\xA9");
  auto read = read_session_messages("22222222-bbbb");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)["messages"].size(), 1u);
}

TEST_F(Listing, AHeaderWithAnOverflowingNumberIsAnErrorNotACrash) {
  // 1e400 is well-formed JSON but too large for a double. The listing leaves the file out, while
  // reading the session by id reports the header as invalid.
  write_file(sessions() / "--x--" / "t_33333333-cccc.jsonl",
             "{\"type\":\"session\",\"id\":\"33333333-cccc\",\"n\":1e400}\n");
  EXPECT_EQ(list(), json::array());
  auto read = read_session_messages("33333333-cccc");
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("Invalid session header"), std::string::npos) << read.error();
}

TEST_F(Listing, OneEntryPerIdTheFullerFileWins) {
  // Only assistant messages are written, so the body changes the message count and nothing else
  // that is compared here.
  auto body = [](int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += message_line("assistant", "m");
    return b;
  };
  const std::string id = "dup00000-0000";
  // Both files carry the same id in different folders, with 7 and 4 messages. The entry must come
  // whole from the fuller file, so its cwd is checked along with its count.
  write_file(sessions() / "--a--" / ("t_" + id + ".jsonl"), header_line(id, "/a") + body(7));
  write_file(sessions() / "--b--" / ("t_" + id + ".jsonl"), header_line(id, "/b") + body(4));
  json listed = list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["messageCount"], 7);
  EXPECT_EQ(listed[0]["cwd"], "/a");

  // With equal counts the file collected later wins.
  write_file(sessions() / "--b--" / ("t_" + id + ".jsonl"), header_line(id, "/b") + body(7));
  // The order in which a directory is walked is not specified, so the test collects the paths
  // itself and keeps the last session file instead of assuming that folder b follows folder a.
  std::vector<fs::path> paths;
  collect_session_files(sessions(), paths);
  std::string later;
  for (const auto& p : paths)
    if (has_extension(p, "jsonl")) later = p.string();
  listed = list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["filePath"], later);
}

TEST_F(Listing, CreatedSessionsAreListedFromTheirSessionFile) {
  auto created = create_shared_session(std::string("Mine"), std::string("/w/demo"), std::string("codex"));
  ASSERT_TRUE(created);
  const std::string id = (*created)["id"];
  // This message replaces the title "Mine" in the listing and brings the count to 1.
  ASSERT_TRUE(append_session_message(id, "user", "First question", std::nullopt));

  // An index file without a session file, with a member of its own.
  write_file(sessions() / "orphan.json",
             "{\"id\":\"orphan\",\"title\":\"Orphan\",\"updatedAt\":\"2020-01-01T00:00:00.000Z\","
             "\"filePath\":\"/old/place.jsonl\",\"extra\":[1]}");
  // Neither an index without an id nor one that does not parse gives an entry or fails the
  // listing, so the two entries expected below are the created session and the orphan.
  write_file(sessions() / "no-id.json", "{\"title\":\"x\"}");
  write_file(sessions() / "broken.json", "{");

  json listed = list();
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], id);
  EXPECT_EQ(listed[0]["filePath"], (*created)["filePath"]);
  EXPECT_EQ(listed[0]["title"], "First question") << "the session file's title, not the index's";
  // The entry says "pi" although the session was created with "codex", because it is built from
  // the session file.
  EXPECT_EQ(listed[0]["engine"], "pi");
  EXPECT_EQ(listed[0]["messageCount"], 1);
  EXPECT_EQ(listed[0]["pinned"], false);

  EXPECT_EQ(listed[1]["id"], "orphan");
  // The stored "/old/place.jsonl" is replaced by the index file's own path, while the other
  // members, including the unknown "extra", are kept.
  EXPECT_EQ(listed[1]["filePath"], (sessions() / "orphan.json").string());
  EXPECT_EQ(listed[1]["extra"], json::parse("[1]"));
  EXPECT_EQ(listed[1]["title"], "Orphan");
}

// A session created with a title has that title only in its index file until a user message gives one.
TEST_F(Listing, AFallbackTitleGivesWayToTheIndexFileTitle) {
  const std::string id = "5e55e55e-0000-4000-8000-000000000001";
  // Marks "no title member". An empty text and a number cannot serve for this, as both are cases
  // of their own below.
  const json no_title = json::object();
  struct Case {
    const char* what;
    std::string body;        // messages of the session file
    std::string index_name;  // file name of the index file in the sessions folder; empty: none
    json index_title;        // the index file's "title" member; an empty object: absent
    std::string renamed;     // an entry of session_titles.json; empty: none
    std::string listed;
  } cases[] = {
      {"fallback takes the index title", "", id + ".json", "Threat model review", "", "Threat model review"},
      {"a user message's title stays", message_line("user", "Own words"), id + ".json", "Index title", "", "Own words"},
      {"a blank first line is still a fallback", message_line("user", "\nlater"), id + ".json", "Index title", "",
       "Index title"},
      {"an empty index title is no title", "", id + ".json", "", "", "demo (5e55e55e)"},
      {"an index title that is no text", "", id + ".json", 42, "", "demo (5e55e55e)"},
      {"an index without a title", "", id + ".json", no_title, "", "demo (5e55e55e)"},
      {"only the index named for the id", "", "other-name.json", "Elsewhere", "", "demo (5e55e55e)"},
      {"no index file", "", "", no_title, "", "demo (5e55e55e)"},
      {"the title map wins over both", "", id + ".json", "Index title", "Renamed", "Renamed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one id, so files left from one case would change the next. The title map
    // lies outside the sessions folder and has to be removed separately.
    fs::remove_all(sessions());
    fs::remove(root_ / "session_titles.json");
    fs::path file = write_session(id, "/w/demo", c.body);
    if (!c.index_name.empty()) {
      // The index repeats the id of the session file, yet one entry is expected: the two are
      // merged. In the "other-name.json" case the id inside matches too, but the title is not
      // taken, so the file name is what links an index to its session.
      json index = {{"id", id}, {"filePath", file.string()}, {"project", "demo"}};
      if (c.index_title != no_title) index["title"] = c.index_title;
      write_file(sessions() / c.index_name, index.dump());
    }
    if (!c.renamed.empty()) {
      EXPECT_TRUE(save_session_titles({{id, c.renamed}}));
    }
    json listed = list();
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0]["title"], c.listed);
    EXPECT_EQ(listed[0]["filePath"], file.string()) << "still listed from the session file";
  }
}

TEST_F(Listing, RemovedProjectsAndSessionsAreHidden) {
  // Project "gone" hides the session file through the last part of its cwd and the index file
  // through its "project" member. The ids cccc and eeee are hidden one by one although their
  // project is kept, which leaves bbbb.
  write_session("aaaa0000-1", "/w/gone", "");
  write_session("bbbb0000-2", "/w/kept", "");
  write_session("cccc0000-3", "/w/kept", "");
  write_file(sessions() / "dddd0000-4.json", "{\"id\":\"dddd0000-4\",\"project\":\"gone\"}");
  write_file(sessions() / "eeee0000-5.json", "{\"id\":\"eeee0000-5\",\"project\":\"kept\"}");
  EXPECT_TRUE(save_removed_projects({"gone"}));
  EXPECT_TRUE(save_removed_sessions({"cccc0000-3", "eeee0000-5"}));
  json listed = list();
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], "bbbb0000-2");
}

TEST_F(Listing, PinsTitlesAndOrder) {
  // Without message timestamps the header's timestamp serves as updatedAt. The pinned session is
  // the oldest of the dated ones, so it can come first only through its pin.
  write_session("old00000-pinned", "/w/a", "", "2020-01-01T00:00:00.000Z");
  write_session("new00000-plain", "/w/a", message_line("user", "Own title"), "2025-06-01T00:00:00.000Z");
  write_session("mid00000-plain", "/w/a", "", "2024-01-01T00:00:00.000Z");
  write_file(sessions() / "nostamp0.json", "{\"id\":\"nostamp0\"}");
  write_file(sessions() / "numstamp.json", "{\"id\":\"numstamp\",\"updatedAt\":5}");
  ASSERT_TRUE(pin_session("old00000-pinned", true));
  ASSERT_TRUE(rename_session("new00000-plain", "Overridden"));

  json listed = list();
  std::vector<std::string> order;
  for (const auto& s : listed) order.push_back(s["id"]);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
            (std::vector<std::string>{"old00000-pinned", "new00000-plain", "mid00000-plain"}));
  EXPECT_EQ(listed[0]["pinned"], true);
  EXPECT_EQ(listed[1]["pinned"], false);
  // The renamed title wins even over one taken from a user message.
  EXPECT_EQ(listed[1]["title"], "Overridden");
  // Both entries without a text updatedAt come last.
  EXPECT_EQ((std::set<std::string>{order[3], order[4]}), (std::set<std::string>{"nostamp0", "numstamp"}));
}

TEST(CompareSessions, PinnedFirstThenLatest) {
  json pinned_old = {{"pinned", true}, {"updatedAt", "2020"}};
  json plain_new = {{"pinned", false}, {"updatedAt", "2025"}};
  // Has no pinned member, which counts as not pinned. Timestamps are compared as text, so "202" is
  // smaller than "2025" and comes after it.
  json plain_prefix = {{"updatedAt", "202"}};
  json odd_pin = {{"pinned", "yes"}, {"updatedAt", "2030"}};
  EXPECT_TRUE(compare_sessions(pinned_old, plain_new));
  EXPECT_FALSE(compare_sessions(plain_new, pinned_old));
  EXPECT_TRUE(compare_sessions(plain_new, plain_prefix));
  EXPECT_TRUE(compare_sessions(odd_pin, plain_new)) << "a pinned flag that is no boolean is false";
  // Equal entries must not come before each other; standard sorting needs such a strict order.
  EXPECT_FALSE(compare_sessions(plain_new, plain_new));
}

}  // namespace
}  // namespace torvane::storage::testing
