// The store's memory of the sessions folder must never change an answer: after
// any change between two calls, the listing and the session lookups give what
// a store without memory gives.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "platform/folder_files.hpp"
#include "storage/file_text.hpp"
#include "storage/line_reader.hpp"
#include "storage/sessions/session_cache.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_files.hpp"
#include "storage/side_lists.hpp"
#include "storage_fixture.hpp"

namespace torvane::storage::testing {
namespace {

// Compares the answers of a long-lived SessionCache with answers worked out afresh from the disk.
// Each test builds a store under sessions(), asks a cache once so that it has something to
// remember, changes the disk, and asks again. The expected listing comes from a new SessionCache,
// and the expected lookups from the walked_ helpers, which use the plain folder walk;
// expect_same_answers puts both beside the cache's replies. A clock tick must pass between an
// answer and the next change, and the clock handed to the cache decides whether it may trust fresh
// file stamps.
std::string message_line(const std::string& role, const std::string& content, const std::string& timestamp) {
  json line = {{"type", "message"}, {"message", {{"role", role}, {"content", content}}}, {"timestamp", timestamp}};
  return line.dump() + "\n";
}

// A clock an hour ahead: every file looks long settled, so the memory trusts
// every stamp and only the stamps can reveal a change.
std::int64_t settled_clock() { return platform::wall_clock_ns() + std::int64_t{3600} * 1'000'000'000; }

// Sets a file's modification time to a point of our own; the change time
// still moves, as it always does.
void set_modified(const fs::path& path, std::int64_t seconds) {
  // The first entry is the access time and the second the modification time. Flag 0 means that a
  // link is followed, so the target's times are set.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Adds a line at the end of a file, through whichever of its names is given.
void append_session_file(const fs::path& file, const std::string& line) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << line;
  // The line may still sit in the stream's buffer; flushing here makes a failed write fail the
  // test instead of passing unnoticed in the destructor.
  ASSERT_TRUE(out.flush()) << file;
}

// The kernel stamps files with a coarse clock: waiting out one tick makes
// sure that a later change cannot carry the times of an earlier one.
void next_clock_tick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// What the walk gives, the answers that the lookups must reproduce.
std::optional<fs::path> walked_file_named_for(const fs::path& sessions, const std::string& id) {
  std::optional<fs::path> found;
  walk_session_files(sessions, [&](const fs::path& p) {
    // The callback returns true to go on and false to end the walk, so the first match in walk
    // order is the answer. The cache has to keep that same order when several files fit.
    if (!has_extension(p, "jsonl") || !file_named_for_session(p, id)) return true;
    found = p;
    return false;
  });
  return found;
}

std::optional<fs::path> walked_file_containing(const fs::path& sessions, const std::string& id) {
  // A session file wins over other files whatever the order. If the walk meets "{id}.json" first,
  // it is only kept in any; a later .jsonl path with the id goes into session, ends the walk and
  // is returned. Without one, the first other match is the answer.
  std::optional<fs::path> session, any;
  walk_session_files(sessions, [&](const fs::path& p) {
    if (!path_contains_id(p, id)) return true;
    if (has_extension(p, "jsonl")) {
      session = p;
      return false;
    }
    if (!any) any = p;
    return true;
  });
  return session ? session : any;
}

// The index files that a rename rewrites: those named "{id}.json".
std::vector<fs::path> walked_index_files_named_for(const fs::path& sessions, const std::string& id) {
  std::vector<fs::path> found;
  walk_session_files(sessions, [&](const fs::path& p) {
    if (has_extension(p, "json") && file_named_for_session(p, id)) found.push_back(p);
    return true;
  });
  return found;
}

// The id that an index file, or a session file's first line, records.
std::optional<std::string> recorded_id(const fs::path& path) {
  std::optional<json> doc;
  // An index file is one JSON document and is parsed whole; in other files only the first line
  // counts. A file that can't be read, is empty, isn't JSON or has no "id" text yields no id,
  // which is an ordinary result here and not a test failure.
  if (has_extension(path, "json")) {
    auto text = read_text_file(path);
    if (!text) return std::nullopt;
    if (auto parsed = parse_json(*text)) doc = std::move(*parsed);
  } else {
    auto reader = LineReader::open(path);
    if (!reader) return std::nullopt;
    std::string line, error;
    if (reader->next(line, error) != LineReader::Outcome::Line) return std::nullopt;
    if (auto parsed = parse_json(line)) doc = std::move(*parsed);
  }
  return doc ? string_member(*doc, "id") : std::nullopt;
}

// Every file of the walk, in walk order, with the id it records, read once.
std::vector<std::pair<fs::path, std::optional<std::string>>> walked_files_with_ids(const fs::path& sessions) {
  // A list of pairs keeps the walk order, which matters because the results are compared as
  // vectors, element by element.
  std::vector<std::pair<fs::path, std::optional<std::string>>> files;
  walk_session_files(sessions, [&](const fs::path& p) {
    files.emplace_back(p, recorded_id(p));
    return true;
  });
  return files;
}

// The files that a removal deletes: named for the session or recording its id.
std::vector<fs::path> walked_files_of_session(const std::vector<std::pair<fs::path, std::optional<std::string>>>& files,
                                              const std::string& id) {
  std::vector<fs::path> found;
  for (const auto& [path, recorded] : files)
    if (file_named_for_session(path, id) || recorded == id) found.push_back(path);
  return found;
}

class SessionCacheTest : public StoreTest {
 protected:
  // The name is not derived from the working folder: a session with cwd "/w/x" is put in "--x--",
  // where session_folder would give "--w-x--".
  fs::path folder(const std::string& name) const { return sessions() / ("--" + name + "--"); }

  // The time stamp in the name is fixed, so a second call with the same folder and id writes to
  // the same path. The id stands in both the name and the header line, so the file belongs to the
  // session on both counts.
  fs::path write_session(const fs::path& dir, const std::string& id, const std::string& cwd, const std::string& body) {
    fs::path file = dir / ("2025-01-01T00-00-00-000Z_" + id + ".jsonl");
    write_file(file, header_line(id, cwd, "2025-01-01T00:00:00.000Z") + body);
    return file;
  }
  void write_index(const std::string& id, const std::string& title, const std::string& project) {
    json index = {{"id", id}, {"project", project}, {"title", title}, {"updatedAt", "2024-05-05T00:00:00.000Z"}};
    // Index files go straight into the sessions folder, not into a project's sub-folder.
    write_file(sessions() / (id + ".json"), to_pretty(index));
  }

  // The temporary cache has nothing remembered, so its listing is built from the disk as it is
  // now.
  json uncached_listing() { return SessionCache().list(sessions()); }

  // The first session of each project in the listing, as the project list
  // takes them from the reply itself.
  static std::vector<std::pair<std::string, std::string>> projects_in(const json& listing) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& summary : listing) {
      std::string project = string_member(summary, "project").value_or("");
      // Summaries without a project are passed over, and a project already taken keeps its first
      // cwd. For projects x, y, x the result has two entries, x with the cwd of the first summary
      // and then y.
      if (project.empty() || std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == project; }))
        continue;
      out.emplace_back(project, string_member(summary, "cwd").value_or(""));
    }
    return out;
  }

  void expect_same_answers(SessionCache& cache, const std::vector<std::string>& ids, const std::string& what) {
    expect_same_answers({{&cache, what}}, ids);
  }

  // The walk's answers are worked out once and compared with every memory.
  void expect_same_answers(const std::vector<std::pair<SessionCache*, std::string>>& caches,
                           const std::vector<std::string>& ids) {
    // The expected answers are read before any cache is asked, so nothing may change the store
    // while this function runs.
    const json listing = uncached_listing();
    struct Walked {
      std::optional<fs::path> named_for, containing;
      std::vector<fs::path> index_files, session_files;
    };
    // Entry i belongs to ids[i]; the loop below relies on both lists having the same length and
    // order.
    std::vector<Walked> walked;
    walked.reserve(ids.size());
    const auto files = walked_files_with_ids(sessions());
    for (const auto& id : ids) {
      walked.push_back({walked_file_named_for(sessions(), id), walked_file_containing(sessions(), id),
                        walked_index_files_named_for(sessions(), id), walked_files_of_session(files, id)});
    }
    for (const auto& [cache, what] : caches) {
      SCOPED_TRACE(what);
      EXPECT_EQ(cache->list(sessions()), listing);
      EXPECT_EQ(cache->projects(sessions()), projects_in(listing));
      for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(cache->file_named_for(sessions(), ids[i]), walked[i].named_for) << ids[i];
        EXPECT_EQ(cache->file_containing(sessions(), ids[i]), walked[i].containing) << ids[i];
        EXPECT_EQ(cache->index_files_named_for(sessions(), ids[i]), walked[i].index_files) << ids[i];
        EXPECT_EQ(cache->files_of_session(sessions(), ids[i]), walked[i].session_files) << ids[i];
      }
    }
  }
};

TEST_F(SessionCacheTest, EveryChangeBetweenTwoListingsIsSeen) {
  const std::string a = "aaaaaaaa-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002";
  // Besides the two stored ids there is one that only some cases create, a mere prefix of the
  // first, and a folder name. They compare the answers for absent ids and for text that is only a
  // part of a path.
  const std::vector<std::string> ids = {a, b, "cccccccc-0000-4000-8000-000000000003", "aaaa", "--x--"};
  struct Case {
    const char* what;
    bool settled;  // whether the memory is run with the clock that trusts every stamp
    // The cache is passed in for the last case, which needs an answer from it between two writes.
    std::function<void(SessionCache&)> change;
  } cases[] = {
      {"a message appended", true,
       [&](SessionCache&) { ASSERT_TRUE(append_session_message(a, "assistant", "more", std::nullopt)); }},
      {"the first user line rewritten in place", true,
       [&](SessionCache&) {
         // "Second word" is one byte longer than "First word" and the time stamps are equally
         // long, so here the size changes as well.
         fs::path file = folder("x") / ("2025-01-01T00-00-00-000Z_" + a + ".jsonl");
         write_file(file, header_line(a, "/w/x", "2025-01-01T00:00:00.000Z") +
                              message_line("user", "Second word", "2025-01-02T00:00:00.000Z"));
       }},
      {"a file replaced by another of the same size and time", true,
       [&](SessionCache&) {
         fs::path file = folder("x") / ("2025-01-01T00-00-00-000Z_" + a + ".jsonl");
         fs::path other = sessions() / "replacement.tmp";
         // Only the case of one letter and the digits of the time differ, so the length stays the
         // same and the size can't give the change away. The assertion below guards that condition
         // if the texts are ever edited.
         write_file(other, header_line(a, "/w/x", "2025-01-01T00:00:00.000Z") +
                               message_line("user", "First wOrd", "2025-01-03T00:00:00.000Z"));
         ASSERT_EQ(fs::file_size(other), fs::file_size(file));
         set_modified(other, 1'700'000'000);
         // The rename puts a different file under the old name in a single step.
         fs::rename(other, file);
       }},
      {"a session file removed", true,
       [&](SessionCache&) { fs::remove(folder("y") / ("2025-01-01T00-00-00-000Z_" + b + ".jsonl")); }},
      {"a session file renamed", true,
       [&](SessionCache&) {
         // A rename leaves the content, size and modification time of the file as they were; what
         // changes is the name and the times of the folder.
         fs::rename(folder("y") / ("2025-01-01T00-00-00-000Z_" + b + ".jsonl"),
                    folder("y") / ("2026-01-01T00-00-00-000Z_" + b + ".jsonl"));
       }},
      {"a session file moved to another folder", true,
       [&](SessionCache&) {
         // Two folders change at once: the session must vanish from y and appear in x, neither
         // lost nor found twice.
         fs::rename(folder("y") / ("2025-01-01T00-00-00-000Z_" + b + ".jsonl"),
                    folder("x") / ("2025-01-01T00-00-00-000Z_" + b + ".jsonl"));
       }},
      {"a new sub-folder with a session", true,
       [&](SessionCache&) {
         write_session(folder("x") / "deeper", "cccccccc-0000-4000-8000-000000000003", "/w/deeper",
                         message_line("user", "Deep", "2025-02-02T00:00:00.000Z"));
       }},
      {"a sub-folder replaced by a link to another folder", true,
       [&](SessionCache&) {
         fs::path elsewhere = tmp_ / "elsewhere";
         write_session(elsewhere, "cccccccc-0000-4000-8000-000000000003", "/w/else", "");
         // The path stays the same but now leads outside the sessions folder, so what was
         // remembered about the old folder y must not be used for the new one.
         fs::remove_all(folder("y"));
         fs::create_directory_symlink(elsewhere, folder("y"));
       }},
      {"the side lists changed", true,
       [&](SessionCache&) {
         // The side lists are files directly in root_, so no session file is touched, yet the
         // listing has to follow them.
         EXPECT_TRUE(save_pinned_sessions({b}));
         EXPECT_TRUE(save_session_titles({{a, "Renamed"}}));
         EXPECT_TRUE(save_removed_projects({"z"}));
       }},
      {"a session removed through the store", true, [&](SessionCache&) { (void)remove_session(a); }},
      {"a session renamed through the store", true, [&](SessionCache&) { (void)rename_session(a, "New name"); }},
      {"files that record the session's id under other names", true,
       [&](SessionCache&) {
         // Neither path contains the id, so the lookups by name must pass over both files; only
         // files_of_session finds them, through the id recorded inside.
         write_file(folder("y") / "notes.jsonl", json{{"id", a}, {"type", "note"}}.dump() + "\n");
         write_file(folder("z") / "copy.json", json{{"id", a}, {"title", "Copy"}}.dump());
       }},
      {"a session file's first line rewritten to record another id", true,
       [&](SessionCache&) {
         fs::path file = folder("y") / ("2025-01-01T00-00-00-000Z_" + b + ".jsonl");
         std::string text = read_file(file);
         // Both ids have 36 characters, so the size stays the same. The file is still named for b
         // but now records a, so files_of_session must give it for either id. The replace needs b
         // to occur in the text, as std::string::replace throws for a position past the end.
         text.replace(text.find(b), b.size(), a);
         write_file(file, text);
       }},
      {"an index file's title changed", true,
       [&](SessionCache&) { write_index("dddddddd-0000-4000-8000-000000000004", "Index title 2", "z"); }},
      {"an index file that is no longer JSON", true,
       [&](SessionCache&) { write_file(sessions() / "dddddddd-0000-4000-8000-000000000004.json", "{\"id\":"); }},
      {"a file changed twice within one second", false,
       [&](SessionCache& cache) {
         // The first change is listed; the second keeps the size and the
         // modification time, as two writes within one clock tick would.
         fs::path file = folder("x") / ("2025-01-01T00-00-00-000Z_" + a + ".jsonl");
         auto write = [&](const std::string& word) {
           write_file(file, header_line(a, "/w/x", "2025-01-01T00:00:00.000Z") +
                                message_line("user", word, "2025-01-04T00:00:00.000Z"));
           set_modified(file, 1'700'000'123);
         };
         // "Version one" and "Version two" both have eleven characters, and no tick is waited out
         // between the listing and the second write, so even the change time may be equal. That is
         // why this case runs with the real clock, under which such a young stamp can't be relied
         // on.
         write("Version one");
         (void)cache.list(sessions());
         write("Version two");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same store. The side lists lie outside the sessions folder and
    // have to be removed one by one, or the pins, titles and removals of one case would shape the
    // listing of the next.
    fs::remove_all(sessions());
    for (const char* side : {"pinned_sessions.json", "session_titles.json", "removed_projects.json",
                             "removed_sessions.json"})
      fs::remove(root_ / side);
    write_session(folder("x"), a, "/w/x", message_line("user", "First word", "2025-01-01T00:00:01.000Z"));
    write_session(folder("y"), b, "/w/y", message_line("user", "Other", "2025-01-01T00:00:02.000Z"));
    // The quote, the backslash and the two-byte letter in the cwd need care in JSON, so a
    // remembered summary must give them back just as a fresh one does.
    write_session(folder("z"), "eeeeeeee-0000-4000-8000-000000000005", "/w/q\"uo\\te \xC3\xA9/z", "");
    write_index(a, "Index title", "x");
    // This index file has no session file beside it, so the listing is also compared for an entry
    // that rests on an index alone.
    write_index("dddddddd-0000-4000-8000-000000000004", "Index title", "z");

    // The cache is new for each case, so the "before" round fills it and only the "after" round
    // depends on what it remembers.
    SessionCache cache(c.settled ? settled_clock : platform::wall_clock_ns);
    expect_same_answers(cache, ids, "before");
    next_clock_tick();
    c.change(cache);
    expect_same_answers(cache, ids, "after");
    // The shared memory of the process, as the commands use it.
    auto listed = list_shared_sessions();
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, uncached_listing());
  }
}

// Appends a line to a file from a child process, as the daemon would.
void append_from_child(const fs::path& file, const std::string& line) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child is a copy of the whole test process. It therefore makes only plain system calls and
  // leaves through _exit, which runs no exit handlers and flushes no stream buffers inherited from
  // the parent; the result travels in the exit status.
  if (child == 0) {
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    // A write of fewer bytes than asked for counts as a failure too.
    bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  // Waiting for the child makes sure that the line is in the file before the next answers are
  // compared.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Changes that the watched folders report to no one, and watches that cannot
// report everything: each must still be seen at the next call. The memory
// trusts every stamp, so only a look at the right stamp can reveal them.
TEST_F(SessionCacheTest, ChangesNoWatchReportsAreSeen) {
  const std::string a = "aaaaaaaa-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002",
                    c = "cccccccc-0000-4000-8000-000000000003";
  const std::vector<std::string> ids = {a, b, c, "--x--"};
  const platform::WatchLimits unlimited;
  auto file_of = [&](const fs::path& dir, const std::string& id) {
    // This must spell the name just as write_session does. Opening for append creates a missing
    // file, so a name that differed would add a new file instead of changing the session.
    return dir / ("2025-01-01T00-00-00-000Z_" + id + ".jsonl");
  };
  auto more = [&](const std::string& word) { return message_line("user", word, "2025-06-01T00:00:00.000Z"); };
  // A store like the sessions folder, elsewhere.
  auto other_store = [&](const fs::path& dir) {
    // The ids and folder names are those of the main store but the contents differ, so after a
    // swap many paths look familiar and only the files behind them are new.
    write_session(dir / "--x--", a, "/w/x", more("Other a"));
    write_session(dir / "--x--" / "deeper", c, "/w/x", more("Other c") + more("Twice"));
    write_session(dir / "--y--", b, "/w/y", "");
  };
  struct Case {
    const char* what;
    platform::WatchLimits limits;
    std::function<void()> prepare;  // before the first call
    std::function<void()> change;
  } cases[] = {
      {"a session file that is a link, its target changed", unlimited,
       [&] {
         write_session(tmp_ / "outside", c, "/w/out", more("Outside"));
         fs::create_symlink(file_of(tmp_ / "outside", c), file_of(folder("x"), c));
       },
       [&] { append_session_file(file_of(tmp_ / "outside", c), more("Changed outside")); }},
      {"a session file with a second link, changed through it", unlimited,
       [&] { fs::create_hard_link(file_of(folder("y"), b), tmp_ / "second-link.jsonl"); },
       [&] { append_session_file(tmp_ / "second-link.jsonl", more("Through the other link")); }},
      {"a folder that is a link, the folder above its target replaced", unlimited,
       [&] {
         write_session(tmp_ / "outer" / "linked", c, "/w/linked", more("Linked"));
         fs::create_directory_symlink(tmp_ / "outer" / "linked", folder("linked"));
       },
       [&] {
         // Neither the link's text nor the old target folder changes here. What changes is where
         // the path leads: it now ends in a newly made folder.
         fs::rename(tmp_ / "outer", tmp_ / "previous");
         write_session(tmp_ / "outer" / "linked", c, "/w/linked", more("Replaced") + more("Twice"));
       }},
      {"the sessions folder moved away and another moved in its place", unlimited, [] {},
       [&] {
         other_store(tmp_ / "next");
         // The old folder lives on under another name, so anything still tied to it sees no edit
         // inside; the path sessions() now means a different folder.
         fs::rename(sessions(), tmp_ / "previous");
         fs::rename(tmp_ / "next", sessions());
       }},
      {"the sessions folder a link, pointed at another folder", unlimited,
       [&] {
         fs::rename(sessions(), tmp_ / "first");
         fs::create_directory_symlink(tmp_ / "first", sessions());
         other_store(tmp_ / "second");
       },
       [&] {
         fs::create_directory_symlink(tmp_ / "second", tmp_ / "new-link");
         // Renaming one link over another replaces the link itself, not its target, and the path
         // exists at every moment.
         fs::rename(tmp_ / "new-link", sessions());
       }},
      {"a sub-folder moved away and another with a deeper folder moved in", unlimited,
       [&] { write_session(folder("x") / "deeper", c, "/w/x", more("Deep")); },
       [&] {
         other_store(tmp_ / "next");
         // Both the old and the new x hold "deeper" with a file for c under the same name, so the
         // relative paths agree while the contents don't. What is remembered for the deeper folder
         // must go together with its parent.
         fs::rename(folder("x"), tmp_ / "previous-x");
         fs::rename(tmp_ / "next" / "--x--", folder("x"));
       }},
      {"a message appended by another process", unlimited, [] {},
       [&] { append_from_child(file_of(folder("x"), a), more("From the daemon")); }},
      {"events lost to a full queue",
       {.enabled = true, .watches = 0, .queued_events = 1},
       [] {},
       [&] {
         // Three changes in two folders meet a queue limited to one event, so the events alone
         // can't tell the whole story.
         append_session_file(file_of(folder("x"), a), more("First"));
         append_session_file(file_of(folder("y"), b), more("Second"));
         write_session(folder("y"), c, "/w/y", more("New"));
       }},
      {"more folders than watches",
       {.enabled = true, .watches = 1, .queued_events = 0},
       [] {},
       [&] {
         // The sessions folder, x and y are three folders for a single watch. Both x and y change,
         // so at least one change happens where nothing is watched.
         append_session_file(file_of(folder("x"), a), more("First"));
         write_session(folder("y"), c, "/w/y", more("New"));
       }},
      {"no watch at all",
       {.enabled = false, .watches = 0, .queued_events = 0},
       [] {},
       [&] { append_session_file(file_of(folder("x"), a), more("First")); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    std::error_code ec;
    // Several cases use the same names, such as "previous", and a folder can't be renamed onto one
    // that isn't empty, so leftovers must go before the next case.
    for (const char* left :
         {"outside", "outer", "previous", "previous-x", "first", "second", "next", "second-link.jsonl"})
      fs::remove_all(tmp_ / left, ec);
    fs::remove_all(sessions(), ec);  // a link is removed, not followed
    write_session(folder("x"), a, "/w/x", more("First word"));
    write_session(folder("y"), b, "/w/y", more("Other"));
    write_index(a, "Index title", "x");
    // This has to run before the first answers, so that the cache already remembers the links and
    // extra folders when they change.
    test.prepare();

    SessionCache cache(settled_clock, test.limits);
    expect_same_answers(cache, ids, "before");
    next_clock_tick();
    test.change();
    expect_same_answers(cache, ids, "after");
  }
}

// Random changes of every kind, each followed by a comparison of the answers.
TEST_F(SessionCacheTest, RandomChangesNeverChangeAnAnswer) {
  // The fixed seed makes the generator give the same numbers in each run.
  std::mt19937 rng(20261218);
  // A count of zero would divide by zero, so the steps check for an empty list before they pick
  // from it.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<std::string> ids;
  // Some of these lie inside others, and they exist only once a step writes into them, so a pick
  // can hit a missing folder.
  std::vector<fs::path> folders = {sessions(), folder("a"), folder("b"), folder("a") / "sub", folder("b") / "x" / "y"};
  auto session_files = [&] {
    std::vector<fs::path> files;
    collect_session_files(sessions(), files);
    return files;
  };
  // The three caches live through all the steps, so a wrong memory from one step can still show up
  // many steps later.
  SessionCache settled(settled_clock);
  SessionCache live;
  // Few watches and a queue that overflows at once: stamps and events take
  // turns deciding.
  SessionCache narrowed(settled_clock, {.enabled = true, .watches = 3, .queued_events = 4});
  for (int step = 0; step < 300; ++step) {
    std::string what;
    // Appending takes two of the twelve numbers and is twice as likely as any other change, about
    // 50 of the 300 steps.
    switch (pick(12)) {
      case 0: {
        auto made = create_shared_session(std::string("T") + std::to_string(step), "/w/p" + std::to_string(pick(4)),
                                          std::nullopt);
        ASSERT_TRUE(made);
        ids.push_back((*made)["id"]);
        what = "create";
        break;
      }
      case 1: {
        // The ids end in "-0000", such as "r7-0000", so the probe "0000" further down is a part of
        // many names at once.
        std::string id = "r" + std::to_string(step) + "-0000";
        ids.push_back(id);
        fs::path dir = folders[pick(folders.size())];
        write_session(dir, id, "/w/" + std::to_string(pick(3)),
                      message_line(pick(2) ? "user" : "assistant", "Hi " + std::to_string(step), "2025-03-03T00:00:00.000Z"));
        what = "daemon writes a session";
        break;
      }
      case 2:
      case 3:
        // The id may belong to a session that an earlier step removed, so a refusal is as good as
        // a success and the reply is ignored.
        if (!ids.empty()) (void)append_session_message(ids[pick(ids.size())], "user", "x" + std::to_string(step), std::nullopt);
        what = "append";
        break;
      case 4: {
        auto files = session_files();
        if (files.empty()) break;
        const fs::path& f = files[pick(files.size())];
        std::string text = read_file(f);
        // The seven characters include a newline, a quote and braces, so the change can split the
        // first line or spoil its JSON. One byte takes the place of another, so the length stays
        // the same.
        if (!text.empty()) text[pick(text.size())] = "ab{}\n\"x"[pick(7)];
        auto old = fs::last_write_time(f);
        write_file(f, text);
        // With size and modification time as before, the change time is the one stamp left that
        // tells of the write.
        fs::last_write_time(f, old);
        what = "byte changed in place, time kept";
        break;
      }
      case 5: {
        auto files = session_files();
        if (!files.empty()) fs::remove(files[pick(files.size())]);
        what = "remove";
        break;
      }
      case 6: {
        auto files = session_files();
        if (files.empty()) break;
        const fs::path& f = files[pick(files.size())];
        fs::path to = folders[pick(folders.size())];
        fs::create_directories(to);
        std::error_code ec;
        // The new prefix leaves the rest of the name in place, so an id at its end stays there:
        // "m12_" is put before the old name.
        fs::rename(f, to / ("m" + std::to_string(step) + "_" + f.filename().string()), ec);
        what = "rename";
        break;
      }
      case 7: {
        std::error_code ec;
        fs::path dir = folders[pick(folders.size())];
        // The sessions folder itself is spared. Removing a also takes a/sub, and links inside are
        // deleted without following them.
        if (dir != sessions()) fs::remove_all(dir, ec);
        what = "folder removed";
        break;
      }
      case 8:
        if (!ids.empty()) {
          const std::string& id = ids[pick(ids.size())];
          switch (pick(4)) {
            case 0: (void)pin_session(id, pick(2) == 0); break;
            case 1: (void)rename_session(id, "Named " + std::to_string(step)); break;
            case 2: (void)remove_session(id); break;
            // The names p0 to p3 are the last parts of the working folders that the create step
            // uses, so this can hide and bring back sessions made there.
            case 3: EXPECT_TRUE(save_removed_projects({"p" + std::to_string(pick(4))})); break;
          }
        }
        what = "side lists";
        break;
      case 9: {
        std::string id = "o" + std::to_string(step);
        ids.push_back(id);
        // Two times in three the file is valid JSON; otherwise it is a lone brace that can't be
        // parsed. It may land in any of the folders, not just at the top.
        write_file(folders[pick(folders.size())] / (id + ".json"),
                   pick(3) ? json{{"id", id}, {"title", "Orphan"}, {"project", "p1"}}.dump() : std::string("{"));
        what = "index file";
        break;
      }
      case 10: {
        std::error_code ec;
        fs::path link = folders[pick(folders.size())] / ("link" + std::to_string(pick(3)));
        // The old link must go first, because creating one fails when the name is taken. The
        // target may be the link's own folder or one above it, which makes a loop, or a folder
        // that doesn't exist.
        fs::remove(link, ec);
        fs::create_directory_symlink(folders[pick(folders.size())], link, ec);
        what = "link to a folder";
        break;
      }
      case 11:
        // Nothing on the disk changes in this step, so the answers must hold without a change as
        // well.
        next_clock_tick();
        what = "time passes";
        break;
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    std::vector<std::string> probe = ids;
    probe.push_back("0000");
    probe.push_back("--a--");
    // This text runs across a slash: it fits "--a--/2025-01-01T...", from the end of the folder
    // name into the file name. Removed sessions stay in the probe list too, so stale hits would
    // show.
    probe.push_back("a--/2");
    expect_same_answers({{&live, "live clock"}, {&settled, "settled clock"}, {&narrowed, "narrowed watch"}}, probe);
    // The caches carry their state onward, so going on after a failure would only repeat it;
    // stopping leaves the step at fault as the last trace.
    if (HasFailure()) return;
    // The next change must fall into a later tick of the file system's clock
    // than the listing's reads, or the settled clock would trust its stamps.
    next_clock_tick();
  }
}

}  // namespace
}  // namespace torvane::storage::testing
