/*
 * Covers appending messages to a session file and reading them back in a flattened form. A session
 * is created or its file is written by hand, then found again by id, either by file name or
 * through an index file. The tests fix what a reader sees for foreign, damaged or partial lines,
 * which errors come back, how deep and by which names files are found, and that parallel writers
 * and a reader can work on one file.
 */
#include <atomic>
#include <set>
#include <thread>

#include "base/text.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_files.hpp"
#include "storage_fixture.hpp"

namespace torvane::storage::testing {
namespace {

class SessionMessages : public StoreTest {
 protected:
  // Leaves out the title and the third argument. The error text is read only when the check fails,
  // because gtest evaluates streamed text on failure alone.
  json create(const std::string& cwd = "/w/demo") {
    auto created = create_shared_session(std::nullopt, cwd, std::nullopt);
    EXPECT_TRUE(created) << created.error();
    return *created;
  }
};

TEST_F(SessionMessages, AppendThenReadBack) {
  json s = create();
  const std::string id = s["id"];
  auto first = append_session_message(id, "user", "do it", std::string("plan"));
  ASSERT_TRUE(first) << first.error();
  auto second = append_session_message(id, "assistant", "done", std::nullopt);
  ASSERT_TRUE(second) << second.error();

  EXPECT_TRUE(matches_shape((*first)["id"], "hhhhhhhh"));
  EXPECT_TRUE(is_timestamp((*first)["timestamp"]));
  // One header line and the two appended messages; the file has no other lines.
  auto lines = split_lines(read_file(std::string(s["filePath"])));
  ASSERT_EQ(lines.size(), 3u);
  // The thinking part is written before the text part, and the keys are in sorted order. Comparing
  // the raw line fixes the file format, not just its meaning.
  EXPECT_EQ(lines[1], "{\"id\":\"" + std::string((*first)["id"]) +
                          "\",\"message\":{\"content\":[{\"thinking\":\"plan\",\"type\":\"thinking\"},"
                          "{\"text\":\"do it\",\"type\":\"text\"}],\"role\":\"user\"},\"timestamp\":\"" +
                          std::string((*first)["timestamp"]) + "\",\"type\":\"message\"}");
  // The value returned by the append is the same object that was written to the file, so a caller
  // need not read the file again.
  EXPECT_EQ(json::parse(lines[2]), *second);
  EXPECT_EQ((*second)["message"]["content"], json::parse(R"([{"text":"done","type":"text"}])"));

  auto read = read_session_messages(id);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)["cwd"], "/w/demo");
  EXPECT_EQ((*read)["project"], "demo");
  EXPECT_EQ((*read)["filePath"], s["filePath"]);
  EXPECT_EQ((*read)["header"]["id"], id);
  const json& m = (*read)["messages"];
  ASSERT_EQ(m.size(), 2u);
  // Reading flattens the parts into text and thinking. Members the line does not have still appear
  // with defaults: isError is false, toolCalls is an empty array, and parts, toolCallId and
  // toolName are null.
  EXPECT_EQ(to_compact(m[0]), "{\"id\":\"" + std::string((*first)["id"]) +
                                  "\",\"isError\":false,\"parts\":null,\"role\":\"user\",\"text\":\"do it\","
                                  "\"thinking\":\"plan\",\"timestamp\":\"" +
                                  std::string((*first)["timestamp"]) +
                                  "\",\"toolCallId\":null,\"toolCalls\":[],\"toolName\":null}");
  EXPECT_EQ(m[1]["text"], "done");
  EXPECT_EQ(m[1]["thinking"], "");
  EXPECT_EQ(m[1]["role"], "assistant");
}

TEST_F(SessionMessages, ThinkingIsWrittenOnlyWhenItHoldsMoreThanBlanks) {
  const std::string id = create()["id"];
  // Thinking made of blanks and newlines gives no part at all, whereas an empty text still gives a
  // text part. The check only decides whether to write: padded thinking is stored with its blanks.
  auto blank = append_session_message(id, "assistant", "", std::string(" \n\t\n "));
  ASSERT_TRUE(blank);
  EXPECT_EQ((*blank)["message"]["content"], json::parse(R"([{"text":"","type":"text"}])"));
  auto padded = append_session_message(id, "assistant", "x", std::string("  two words \n"));
  ASSERT_TRUE(padded);
  EXPECT_EQ((*padded)["message"]["content"][0]["thinking"], "  two words \n");
}

TEST_F(SessionMessages, ReadsTheDaemonsWiderForm) {
  const std::string id = "0f0e0d0c-1111-4222-8333-444455556666";
  fs::path file = sessions() / "--srv-app--" / ("2025-03-01T09-05-07.042Z_" + id + ".jsonl");
  // Mixes CRLF and LF endings, blank lines, another line type, text that is not JSON, invalid
  // UTF-8 and a last line cut off in the middle. All of these are skipped or tolerated, and the
  // messages between them must still be read.
  write_file(file,
             "{\"version\":3,\"type\":\"session\",\"id\":\"" + id + "\",\"cwd\":\"/srv/app\"}\r\n"
             "{\"type\":\"message\",\"id\":\"m1\",\"timestamp\":\"T1\",\"message\":{\"role\":\"user\","
             "\"content\":\"hello \xF0\x9F\x98\x80 there\"}}\r\n"
             "\n"
             "   \t  \n"
             "{\"type\":\"model_change\",\"timestamp\":\"T2\"}\n"
             "{not json at all\n"
             "\xFF\xFE invalid utf-8\n"
             "{\"type\":\"message\",\"message\":{\"role\":\"assistant\",\"timestamp\":\"T3\",\"content\":["
             "{\"type\":\"thinking\",\"thinking\":\"hm \xE2\x9C\x85\"},{\"type\":\"text\",\"text\":\"a\"},"
             "{\"type\":\"toolCall\",\"id\":\"c1\",\"name\":\"bash\",\"arguments\":{\"cmd\":\"ls\"}},"
             "{\"type\":\"text\",\"text\":\"b\"},{\"type\":\"image\",\"data\":\"...\"},{\"text\":\"untyped\"}],"
             "\"parts\":[1,2]}}\n"
             "  {\"type\":\"message\",\"id\":\"m3\",\"message\":{\"toolName\":\"bash\",\"toolCallId\":\"c1\","
             "\"isError\":true,\"content\":[{\"type\":\"text\",\"text\":\"out\"}]}}  \n"
             "{\"type\":\"message\",\"id\":7,\"timestamp\":8,\"message\":{\"role\":5,\"content\":{\"x\":1},"
             "\"isError\":\"yes\",\"toolName\":1}}\n"
             "{\"type\":\"message\",\"id\":\"partial\",\"message\":{\"role\":\"assis");

  auto read = read_session_messages(id);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)["cwd"], "/srv/app");
  EXPECT_EQ((*read)["project"], "app");
  const json& m = (*read)["messages"];
  // Four complete messages; the cut-off line with the id "partial" is not among them.
  ASSERT_EQ(m.size(), 4u) << m.dump();

  // The emoji is dropped and the two spaces around it become one. In the same way "hm" with a
  // check mark loses both the mark and the space before it.
  EXPECT_EQ(m[0]["text"], "hello there");
  EXPECT_EQ(m[0]["thinking"], "");
  EXPECT_EQ(m[0]["timestamp"], "T1");

  // This line has no id, which reads as an empty text. The text parts "a" and "b" are joined
  // without a separator although a tool call stands between them, and the image and the untyped
  // part add nothing. The timestamp comes from inside the message, as the line has none of its
  // own.
  EXPECT_EQ(m[1]["id"], "");
  EXPECT_EQ(m[1]["text"], "ab");
  EXPECT_EQ(m[1]["thinking"], "hm");
  EXPECT_EQ(m[1]["timestamp"], "T3");
  EXPECT_EQ(m[1]["parts"], json::parse("[1,2]"));
  ASSERT_EQ(m[1]["toolCalls"].size(), 1u);
  EXPECT_EQ(m[1]["toolCalls"][0], json::parse(R"({"type":"toolCall","id":"c1","name":"bash","arguments":{"cmd":"ls"}})"));

  // A message without a role is read as the user's, even when it carries a tool result. Spaces
  // around the JSON do no harm.
  EXPECT_EQ(m[2]["role"], "user");
  EXPECT_EQ(m[2]["toolName"], "bash");
  EXPECT_EQ(m[2]["toolCallId"], "c1");
  EXPECT_EQ(m[2]["isError"], true);
  EXPECT_EQ(m[2]["timestamp"], "");

  // Members of the wrong type are treated like missing ones: the numeric id and timestamp become
  // empty, role 5 becomes "user", and "yes" is not taken as true.
  EXPECT_EQ(m[3]["id"], "");
  EXPECT_EQ(m[3]["role"], "user");
  EXPECT_EQ(m[3]["text"], "");
  EXPECT_EQ(m[3]["isError"], false);
  EXPECT_EQ(m[3]["toolName"], nullptr);
  EXPECT_EQ(m[3]["timestamp"], "");
}

TEST_F(SessionMessages, AnyJsonHeaderIsAccepted) {
  // Reading by id asks only that the first line parse as JSON. The listing is stricter and wants a
  // session object with a text id, so a file like this can be read but is not listed.
  write_file(sessions() / "--x--" / "t_abc-num.jsonl", "42\n");
  auto read = read_session_messages("abc-num");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)["header"], 42);
  EXPECT_EQ((*read)["cwd"], "");
  EXPECT_EQ((*read)["project"], "default");
  EXPECT_EQ((*read)["messages"], json::array());
}

TEST_F(SessionMessages, ReadFailures) {
  write_file(sessions() / "--x--" / "t_empty-file.jsonl", "");
  // The first line is the header even when it is blank; the reader does not go on to the next
  // line.
  write_file(sessions() / "--x--" / "t_blank-header.jsonl", "\n{\"type\":\"message\"}\n");
  // Invalid UTF-8 in the first line fails the whole read, whereas in a later line it costs only
  // that line.
  write_file(sessions() / "--x--" / "t_bad-utf8.jsonl", "{\"id\":\"\xFF\"}\n");
  write_file(sessions() / "bad-index.json", "{\"id\":");
  // An index file must hold exactly one JSON value, so the text after the object makes it invalid
  // before its filePath matters.
  write_file(sessions() / "bad-doc.json", "{\"filePath\":\"/nowhere\"} trailing");
  fs::create_directories(sessions() / "--x--" / "t_folder-session.jsonl");

  EXPECT_EQ(read_session_messages("empty-file").error(), "Empty session file");
  EXPECT_TRUE(text::starts_with(read_session_messages("blank-header").error(), "Invalid session header: "));
  EXPECT_EQ(read_session_messages("bad-utf8").error(), "Read error: stream did not contain valid UTF-8");
  EXPECT_TRUE(text::starts_with(read_session_messages("bad-index").error(), "Invalid JSON: "));
  EXPECT_TRUE(text::starts_with(read_session_messages("bad-doc").error(), "Invalid JSON: "));
  EXPECT_EQ(read_session_messages("nope").error(), "Session nope not found");
  // A folder is no session file; its name is not collected.
  EXPECT_EQ(read_session_messages("folder-session").error(), "Session folder-session not found");

  // A missing sessions folder has its own message, distinct from an unknown id in an existing
  // folder.
  fs::remove_all(sessions());
  EXPECT_EQ(read_session_messages("nope").error(), "Sessions directory does not exist");
  EXPECT_EQ(append_session_message("nope", "user", "x", std::nullopt).error(),
            "Sessions directory does not exist");
}

TEST_F(SessionMessages, AnIndexFileLeadsToItsSessionFile) {
  const std::string id = "5e551011-aaaa-4bbb-8ccc-ddddeeeeffff";
  // Lies outside the sessions folder, so walking that folder cannot find it; only the filePath in
  // the index leads there.
  fs::path outside = tmp_ / "elsewhere" / "session.jsonl";
  write_file(outside, header_line(id, "/p/q") +
                          "{\"type\":\"message\",\"message\":{\"role\":\"user\",\"content\":\"hi\"}}\n");
  write_file(sessions() / (id + ".json"), json{{"id", id}, {"filePath", outside.string()}}.dump());

  auto read = read_session_messages(id);
  ASSERT_TRUE(read) << read.error();
  // The path reported is that of the session file, not of the index that led to it.
  EXPECT_EQ((*read)["filePath"], outside.string());
  EXPECT_EQ((*read)["project"], "q");
  ASSERT_EQ((*read)["messages"].size(), 1u);

  // Appending never writes into an index file, nor follows it.
  EXPECT_EQ(append_session_message(id, "user", "x", std::nullopt).error(),
            "Session file for " + id + " not found");
}

TEST_F(SessionMessages, AnIndexFileWhoseSessionFileIsGoneIsReadAsADocument) {
  const std::string id = "90ne0000-aaaa-4bbb-8ccc-ddddeeeeffff";
  // With no session file to follow, the index itself is returned as the session. Its cwd is the
  // number 5 to show that members are passed on unchanged, without the type checks applied to
  // message lines.
  json index = {{"id", id},
                {"filePath", (tmp_ / "missing.jsonl").string()},
                {"cwd", 5},
                {"project", "proj"},
                {"messages", {{{"role", "user"}}}}};
  write_file(sessions() / (id + ".json"), index.dump());
  auto read = read_session_messages(id);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)["filePath"], (sessions() / (id + ".json")).string());
  EXPECT_EQ((*read)["header"], index);
  EXPECT_EQ((*read)["cwd"], 5);
  EXPECT_EQ((*read)["project"], "proj");
  EXPECT_EQ((*read)["messages"], index["messages"]);

  // Without cwd, project and messages the same defaults appear as for a session file whose header
  // lacks them.
  write_file(sessions() / (id + ".json"), json{{"id", id}}.dump());
  read = read_session_messages(id);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["cwd"], "");
  EXPECT_EQ((*read)["project"], "default");
  EXPECT_EQ((*read)["messages"], json::array());
}

TEST_F(SessionMessages, TheWalkGoesFourFoldersDeep) {
  // Four folders below the sessions folder are still searched, the fifth is not. Appending must
  // reach the same depth as reading, or a session could be read but not continued.
  write_file(sessions() / "a/b/c/d" / "t_deep-four.jsonl", header_line("deep-four", "/x"));
  write_file(sessions() / "a/b/c/d/e" / "t_deep-five.jsonl", header_line("deep-five", "/x"));
  EXPECT_TRUE(read_session_messages("deep-four"));
  EXPECT_EQ(read_session_messages("deep-five").error(), "Session deep-five not found");
  EXPECT_TRUE(append_session_message("deep-four", "user", "x", std::nullopt));
}

TEST_F(SessionMessages, CollectsOnlyExactExtensions) {
  // The comparison is exact and case-sensitive. ".json" is left out because a leading dot starts a
  // hidden file's name and not an extension, and the extension of "f.json." is a lone dot.
  for (const char* name : {"a.jsonl", "b.json", ".json", "c.JSON", "d.jsonl.bak", "e", "f.json.", "g.txt"})
    write_file(sessions() / "--x--" / name, "{}");
  std::vector<fs::path> paths;
  collect_session_files(sessions(), paths);
  std::set<std::string> names;
  for (const auto& p : paths) names.insert(p.filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.jsonl", "b.json"}));
}

TEST_F(SessionMessages, ShortOrEmptyIdsSelectNoOtherSessionsFile) {
  json s = create();
  const std::string id = s["id"];
  // Kept to show that the refused appends left the file untouched, not merely that they returned
  // an error.
  const std::string before = read_file(std::string(s["filePath"]));
  // A prefix of the id, a piece of the timestamp, the folder's name, nothing.
  for (std::string partial : {id.substr(0, 8), std::string("T"), std::string("demo"), std::string()}) {
    EXPECT_FALSE(append_session_message(partial, "user", "x", std::nullopt)) << partial;
  }
  // An empty text is contained in any file name, so a loose match would pick some unrelated
  // session here.
  EXPECT_FALSE(read_session_messages(""));
  EXPECT_EQ(read_file(std::string(s["filePath"])), before);
}

TEST_F(SessionMessages, ConcurrentAppendsLoseAndMixNoLine) {
  json s = create();
  const std::string id = s["id"];
  // Gives 1200 messages, so 1201 lines with the header.
  constexpr int kThreads = 8, kEach = 150;
  // Long contents make a torn or interleaved write show up as broken JSON.
  const std::string filler(3000, 'x');
  // Set from the writers and the reader, hence atomic; it is checked once after all threads have
  // ended.
  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  // Reads the file again and again while it grows, so a read that fails on a half-written line
  // shows up as well.
  std::thread reader([&] {
    while (!done) {
      auto read = read_session_messages(id);
      if (!read) failed = true;
    }
  });
  std::vector<std::thread> writers;
  // The thread number is captured by value, as the loop goes on changing it while the thread runs.
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string content = std::to_string(t) + ":" + std::to_string(i) + ":" + filler;
        if (!append_session_message(id, "user", content, std::nullopt)) failed = true;
      }
    });
  for (auto& w : writers) w.join();
  // Set only after the writers have joined, so the reader runs during all appends. It must come
  // before the reader's join, which would otherwise never return.
  done = true;
  reader.join();
  EXPECT_FALSE(failed);

  auto lines = split_lines(read_file(std::string(s["filePath"])));
  ASSERT_EQ(lines.size(), 1u + kThreads * kEach);
  std::set<std::string> seen;
  std::string last_stamp;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    json line = json::parse(lines[i]);  // throws on a corrupted line
    std::string content = line["message"]["content"][0]["text"];
    // Cuts at the second colon: "3:17:xxx" gives "3:17", the thread and its message number. As a
    // set, seen would show a message written twice as one entry too few.
    seen.insert(content.substr(0, content.find(':', content.find(':') + 1)));
    std::string stamp = line["timestamp"];
    // Equal stamps are allowed, as two appends can fall in the same instant. The empty starting
    // value sorts before any stamp.
    EXPECT_LE(last_stamp, stamp) << "lines stand in the order of their timestamps";
    last_stamp = stamp;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
  auto read = read_session_messages(id);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["messages"].size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace torvane::storage::testing
