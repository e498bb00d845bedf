/*
 * Checks the small JSON files kept in the storage root beside the sessions folder: pinned ids,
 * removed ids, removed projects and the map from session id to title. The tests call the load and
 * save functions and the commands that edit these files, then compare the bytes on disk, so the
 * layout of the text is fixed here along with the content. StoreTest starts from an empty root, so
 * a list file exists only once a test or a command has written it. The rename and remove tests
 * also check which session and index files under sessions are touched.
 */
#include "storage/sessions/session_commands.hpp"
#include "storage/side_lists.hpp"
#include "storage_fixture.hpp"

namespace torvane::storage::testing {
namespace {

class SideLists : public StoreTest {
 protected:
  fs::path pinned_file() const { return root_ / "pinned_sessions.json"; }
  fs::path titles_file() const { return root_ / "session_titles.json"; }
  fs::path removed_file() const { return root_ / "removed_sessions.json"; }
};

TEST_F(SideLists, MissingFilesReadAsEmptyAndSavesArePretty) {
  EXPECT_TRUE(load_session_titles().empty());
  EXPECT_TRUE(load_pinned_sessions().empty());
  EXPECT_TRUE(load_removed_projects().empty());
  EXPECT_TRUE(load_removed_sessions().empty());

  // An empty list is saved as a bare "[]"; a filled one gets two-space indents and no line feed at
  // the end.
  EXPECT_TRUE(save_removed_projects({}));
  EXPECT_EQ(read_file(root_ / "removed_projects.json"), "[]");
  EXPECT_TRUE(save_removed_projects({"a", "b"}));
  EXPECT_EQ(read_file(root_ / "removed_projects.json"), "[\n  \"a\",\n  \"b\"\n]");
  EXPECT_EQ(load_removed_projects(), (TextList{"a", "b"}));

  // The UTF-8 bytes of the accented letter go out as they are, while the quotes and the line feed
  // are escaped.
  EXPECT_TRUE(save_session_titles({{"id1", "T\xC3\xADtulo \"q\"\n"}}));
  EXPECT_EQ(read_file(titles_file()), "{\n  \"id1\": \"T\xC3\xADtulo \\\"q\\\"\\n\"\n}");
  EXPECT_TRUE(save_session_titles({}));
  EXPECT_EQ(read_file(titles_file()), "{}");
}

TEST_F(SideLists, UnusableFilesReadAsEmptyAndAreReplacedOnTheNextSave) {
  // One bad element spoils the whole list: for ["a", 1] the load gives nothing, not "a". A byte
  // order mark, text after the closing bracket and invalid UTF-8 inside a string count as unusable
  // too.
  const char* contents[] = {
      "{\"a\":\"b\"}", "42", "[\"a\", 1]", "\xEF\xBB\xBF[\"a\"]", "not json", "[\"a\"] x",
      "[\"\xFF\"]",    "",
  };
  for (const char* c : contents) {
    write_file(pinned_file(), c);
    EXPECT_TRUE(load_pinned_sessions().empty()) << c;
    // Pinning builds on the empty reading, so the old content is lost and the file ends up with s1
    // alone.
    ASSERT_TRUE(pin_session("s1", true));
    EXPECT_EQ(read_file(pinned_file()), "[\n  \"s1\"\n]") << c;
  }
  // A title map must be an object whose values are all strings; the null under "c" drops the good
  // entry "a" as well.
  for (const char* c : {"[\"a\"]", "{\"a\":1}", "{\"a\":\"b\",\"c\":null}"}) {
    write_file(titles_file(), c);
    EXPECT_TRUE(load_session_titles().empty()) << c;
  }
}

TEST_F(SideLists, PinningKeepsOneEntryAndUnpinningRemovesEvery) {
  // Ids are trimmed before they are compared, so " s1 " and "s1" make one entry, and s2 is added
  // behind it.
  ASSERT_TRUE(pin_session(" s1 ", true));
  ASSERT_TRUE(pin_session("s1", true));
  ASSERT_TRUE(pin_session("s2", true));
  EXPECT_EQ(load_pinned_sessions(), (TextList{"s1", "s2"}));

  // The duplicate is written by hand, since pinning the same id twice keeps one entry.
  write_file(pinned_file(), "[\"s1\",\"s2\",\"s1\"]");
  ASSERT_TRUE(pin_session("s1", false));
  EXPECT_EQ(read_file(pinned_file()), "[\n  \"s2\"\n]");

  write_file(pinned_file(), "[\"s2\"]");
  ASSERT_TRUE(pin_session("s9", false));
  EXPECT_EQ(read_file(pinned_file()), "[\n  \"s2\"\n]") << "rewritten even when unchanged";
}

TEST_F(SideLists, BlankIdsChangeNothing) {
  // The answer is a JSON null, the same as on success, so a blank id is passed over quietly and
  // not reported as an error.
  EXPECT_EQ(*pin_session("  \t", true), nullptr);
  EXPECT_EQ(*remove_session(" "), nullptr);
  EXPECT_FALSE(fs::exists(pinned_file()));
  EXPECT_FALSE(fs::exists(removed_file()));
}

TEST_F(SideLists, RenameChecksItsArguments) {
  // Both arguments are empty here, so this message also fixes that the id is checked before the
  // title.
  EXPECT_EQ(rename_session("", "").error(), "Session ID cannot be empty");
  EXPECT_EQ(rename_session(" ", "title").error(), "Session ID cannot be empty");
  EXPECT_EQ(rename_session("s1", " \n ").error(), "Session title cannot be empty");
  EXPECT_FALSE(fs::exists(titles_file()));
}

TEST_F(SideLists, RenameWritesTheTitleMapAndTheSessionsIndexFile) {
  auto created = create_shared_session(std::nullopt, std::string("/w/demo"), std::nullopt);
  ASSERT_TRUE(created);
  const std::string id = (*created)["id"];
  fs::path index = sessions() / (id + ".json");
  // An index file of another session whose folder name happens to hold the id.
  fs::path other = sessions() / ("--" + id + "--") / "other.json";
  write_file(other, "{\"id\":\"other\",\"title\":\"keep\"}");

  ASSERT_EQ(*rename_session(" " + id + " ", "  New name "), nullptr);
  EXPECT_EQ(load_session_titles(), (SessionTitles{{id, "New name"}}));
  // The whole text is compared, so the other members must come through the rewrite unchanged.
  json expected = *created;
  expected["title"] = "New name";
  EXPECT_EQ(read_file(index), to_pretty(expected));
  EXPECT_EQ(read_file(other), "{\"id\":\"other\",\"title\":\"keep\"}");
  const std::string session_file_text = read_file(std::string((*created)["filePath"]));
  EXPECT_EQ(split_lines(session_file_text).size(), 1u) << "the session file stays as it is";
}

TEST_F(SideLists, RenamingADaemonSessionChangesOnlyTheTitleMap) {
  const std::string id = "d1e2f3a4-0000-4000-8000-000000000001";
  // This session has a .jsonl file but no index file, which leaves the title map as the only place
  // for the new title.
  fs::path file = sessions() / "--d--" / ("t_" + id + ".jsonl");
  write_file(file, header_line(id, "/d"));
  ASSERT_TRUE(rename_session(id, "Daemon"));
  EXPECT_EQ(read_file(file), header_line(id, "/d"));
  EXPECT_EQ(load_session_titles().at(id), "Daemon");
}

TEST_F(SideLists, RemoveDeletesTheSessionsFilesOnly) {
  const std::string id = "aaaaaaaa-0000-4000-8000-000000000001";
  const std::string other = "bbbbbbbb-0000-4000-8000-000000000002";
  // The first four files belong to id by different routes: the file name, the header line, the
  // index file's name and the index's "id" member. The last two belong to the other session and
  // must survive.
  fs::path named = sessions() / "--p--" / ("t_" + id + ".jsonl");
  fs::path by_header = sessions() / "--p--" / "renamed-by-hand.jsonl";
  fs::path index = sessions() / (id + ".json");
  fs::path index_by_member = sessions() / "copy.json";
  fs::path other_file = sessions() / "--p--" / ("t_" + other + ".jsonl");
  fs::path other_in_id_folder = sessions() / ("--" + id + "--") / ("t_" + other + ".jsonl");
  write_file(named, header_line(id, "/p"));
  write_file(by_header, header_line(id, "/p"));
  write_file(index, "{\"id\":\"" + id + "\"}");
  write_file(index_by_member, "{\"id\":\"" + id + "\"}");
  write_file(other_file, header_line(other, "/p"));
  write_file(other_in_id_folder, header_line(other, "/p"));
  // The id stands in the list twice, so removal has to drop both copies and leave x.
  write_file(pinned_file(), "[\"" + id + "\",\"x\",\"" + id + "\"]");
  EXPECT_TRUE(save_session_titles({{id, "t"}, {"x", "y"}}));

  ASSERT_EQ(*remove_session(id), nullptr);
  EXPECT_FALSE(fs::exists(named));
  EXPECT_FALSE(fs::exists(by_header));
  EXPECT_FALSE(fs::exists(index));
  EXPECT_FALSE(fs::exists(index_by_member));
  EXPECT_TRUE(fs::exists(other_file));
  EXPECT_TRUE(fs::exists(other_in_id_folder)) << "the id in a folder name selects nothing";
  EXPECT_TRUE(fs::is_directory(sessions() / "--p--"));
  EXPECT_EQ(load_removed_sessions(), (TextList{id}));
  EXPECT_EQ(load_pinned_sessions(), (TextList{"x"}));
  EXPECT_EQ(load_session_titles(), (SessionTitles{{"x", "y"}}));
}

TEST_F(SideLists, RemoveLeavesUnchangedListsUnwritten) {
  const std::string id = "cccccccc-0000-4000-8000-000000000003";
  fs::path file = sessions() / "--p--" / ("t_" + id + ".jsonl");
  write_file(file, header_line(id, "/p"));
  // The odd spacing is a marker: a save would lay the text out afresh, so unchanged bytes prove
  // that nothing was written. The id is already listed as removed and has no title, which leaves
  // only the pinned list to change.
  write_file(removed_file(), "[ \"" + id + "\" ]");
  write_file(titles_file(), "{ \"x\" : \"y\" }");
  write_file(pinned_file(), "[\"" + id + "\"]");

  ASSERT_TRUE(remove_session(id));
  EXPECT_EQ(read_file(removed_file()), "[ \"" + id + "\" ]");
  EXPECT_EQ(read_file(titles_file()), "{ \"x\" : \"y\" }");
  EXPECT_EQ(read_file(pinned_file()), "[]");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(SideLists, AShortIdDeletesNoOtherSession) {
  auto created = create_shared_session(std::nullopt, std::string("/w/demo"), std::nullopt);
  ASSERT_TRUE(created);
  const std::string id = (*created)["id"];
  const fs::path file = std::string((*created)["filePath"]);
  // The partial ids are the start of the real id, the project folder's name and a single digit.
  // Matching by substring would hit this session, yet both commands must still succeed.
  for (std::string partial : {id.substr(0, 8), std::string("demo"), std::string("2")}) {
    ASSERT_TRUE(remove_session(partial));
    ASSERT_TRUE(rename_session(partial, "hijacked"));
  }
  EXPECT_TRUE(fs::exists(file));
  auto text = read_file(sessions() / (id + ".json"));
  // The title given at creation is still there, so none of the three renames reached this index
  // file.
  EXPECT_EQ(json::parse(text)["title"], "demo session");
}

}  // namespace
}  // namespace torvane::storage::testing
