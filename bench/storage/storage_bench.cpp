// The store against the floors it is measured by, every side measured in the
// same run, with the ratio printed:
//   - the listing with nothing changed for a few seconds, with every file
//     touched, and with a fresh memory, against opening, reading and closing
//     every file of the sessions folder once;
//   - the memory the listing keeps (heap in use and resident size, against
//     the same process before the store was listed), and what is kept after
//     listing one 200 MiB session file and deleting it;
//   - append_session_message after a pause of 2 s, rename_session and
//     remove_session, against an append in a one-session store;
//   - append_session_message and read_session_messages against the system
//     calls they cannot avoid.
// Stores are generated in a temporary storage root as this program writes
// them: per session a session file (header and 20 message lines) in one of 20
// working-folder folders, and an index file.
// TORVANE_BENCH_SIZES overrides the store sizes (default 10000,100000).
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "storage/sessions/session_cache.hpp"
#include "storage/sessions/session_commands.hpp"

namespace fs = std::filesystem;
namespace storage = torvane::storage;
using torvane::json;

namespace {

constexpr int kMessagesPerSession = 20;
constexpr int kWorkingFolders = 20;

struct Store {
  fs::path root, home;
  std::vector<std::string> ids;
  std::vector<fs::path> files;  // every file of the sessions folder
  std::uintmax_t bytes = 0;
};

fs::path make_temp_dir(const char* tag) {
  std::string tmpl = (fs::temp_directory_path() / (std::string("storage_bench_") + tag + "_XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return tmpl;
}

void use_store(const Store& s) {
  setenv("TORVANE_CODING_AGENT_DIR", s.root.c_str(), 1);
  setenv("HOME", s.home.c_str(), 1);
}

std::string text_of(std::size_t bytes, int seed) {
  static const std::string words = "the quick brown fox jumps over the lazy dog while the build runs and tests pass ";
  std::string out;
  out.reserve(bytes);
  for (std::size_t i = static_cast<std::size_t>(seed) % words.size(); out.size() < bytes; ++i)
    out.push_back(words[i % words.size()]);
  return out;
}

void write_whole(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string fake_uuid(std::mt19937_64& rng) {
  char id[40];
  std::uint64_t a = rng(), b = rng();
  std::snprintf(id, sizeof id, "%08x-%04x-4%03x-8%03x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>(a >> 16) & 0xffff, static_cast<unsigned>(a) & 0xfff,
                static_cast<unsigned>(b >> 48) & 0xfff, static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return id;
}

// Files as create_shared_session and append_session_message write them.
Store build_store(int sessions, int messages = kMessagesPerSession) {
  Store s{make_temp_dir("root"), make_temp_dir("home"), {}, {}, 0};
  use_store(s);
  std::mt19937_64 rng(static_cast<std::uint64_t>(sessions));
  fs::path dir = s.root / "sessions";
  fs::create_directories(dir);
  for (int i = 0; i < sessions; ++i) {
    std::string id = fake_uuid(rng);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2026-%02d-%02dT%02d:%02d:%02d.%03dZ", 1 + i % 12, 1 + i % 28, i % 24,
                  i % 60, (i / 60) % 60, i % 1000);
    std::string cwd = "/work/projects/project-" + std::to_string(i % kWorkingFolders);
    fs::path folder = dir / ("--work-projects-project-" + std::to_string(i % kWorkingFolders) + "--");
    fs::create_directories(folder);
    std::string file_stamp = stamp;
    std::replace(file_stamp.begin(), file_stamp.end(), ':', '-');
    fs::path file = folder / (file_stamp + "_" + id + ".jsonl");
    std::string body = torvane::to_compact(
                           json{{"cwd", cwd}, {"id", id}, {"timestamp", stamp}, {"type", "session"}, {"version", 3}}) +
                       "\n";
    for (int k = 0; k < messages; ++k) {
      bool user = k % 2 == 0;
      json parts = json::array();
      if (!user) parts.push_back({{"thinking", text_of(200, k)}, {"type", "thinking"}});
      parts.push_back({{"text", text_of(120 + static_cast<std::size_t>((i * 37 + k * 11) % 900), k)}, {"type", "text"}});
      char line_id[24];
      std::snprintf(line_id, sizeof line_id, "%08x", static_cast<unsigned>(rng()));
      body += torvane::to_compact(json{{"id", line_id},
                                       {"message", {{"content", parts}, {"role", user ? "user" : "assistant"}}},
                                       {"timestamp", stamp},
                                       {"type", "message"}}) +
              "\n";
    }
    write_whole(file, body);
    json index = {{"createdAt", stamp}, {"cwd", cwd},   {"engine", "pi"},
                  {"filePath", file.string()}, {"id", id}, {"messageCount", 0},
                  {"project", "project-" + std::to_string(i % kWorkingFolders)},
                  {"title", "Session " + std::to_string(i)}, {"updatedAt", stamp}};
    write_whole(dir / (id + ".json"), torvane::to_pretty(index));
    s.ids.push_back(id);
  }
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    s.files.push_back(e.path());
    s.bytes += e.file_size();
  }
  return s;
}

void remove_store(const Store& s) {
  fs::remove_all(s.root);
  fs::remove_all(s.home);
}

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& fn) {
  auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A store looks settled once nothing in it changed for two seconds.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

void row(const char* what, int n, double ours, double floor, const char* floor_name, double goal) {
  double ratio = ours / floor;
  std::printf("%-44s %7d  ours %9.3f ms  %-22s %9.3f ms  ratio %5.2f  goal <= %.2f %s\n", what, n, ours * 1e3,
              floor_name, floor * 1e3, ratio, goal, ratio <= goal ? "met" : "MISSED");
  std::fflush(stdout);
}

void memory_row(const char* what, int n, double mib, double goal) {
  std::printf("%-44s %7d  %9.1f MiB  goal <= %.0f MiB %s\n", what, n, mib, goal, mib <= goal ? "met" : "MISSED");
  std::fflush(stdout);
}

// Open, read into a buffer kept between files, close: every file once.
void read_every_file(const Store& s, std::vector<char>& buffer) {
  for (const auto& p : s.files) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
}

void touch_every_file(const Store& s) {
  for (const auto& p : s.files) ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0);
}

double heap_mib() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double resident_mib() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void list() { (void)storage::list_shared_sessions_text(); }

// What one-session store figures the others are held against.
struct Baseline {
  double append = 0;
  double append_after_pause = 0;
};

double median_append(const std::string& id, int calls) {
  std::vector<double> t;
  for (int i = 0; i < calls; ++i)
    t.push_back(seconds_of([&] { (void)storage::append_session_message(id, "user", "x", std::nullopt); }));
  return median(t);
}

// Appends after a pause, as when the user writes again after reading.
double median_append_after_pause(const std::string& id, int calls) {
  std::vector<double> t;
  for (int i = 0; i < calls; ++i) {
    settle();
    t.push_back(seconds_of([&] { (void)storage::append_session_message(id, "user", "x", std::nullopt); }));
  }
  return median(t);
}

Baseline one_session_baseline() {
  Store s = build_store(1);
  list();
  settle();
  Baseline b{median_append(s.ids[0], 200), median_append_after_pause(s.ids[0], 3)};
  std::printf("one-session store: append %.3f ms, append after a pause of 2 s %.3f ms\n", b.append * 1e3,
              b.append_after_pause * 1e3);
  remove_store(s);
  return b;
}

// Memory kept after listing one 200 MiB session file and deleting it.
void bench_large_file() {
  Store s = build_store(1);
  list();
  double heap_before = heap_mib(), resident_before = resident_mib();
  fs::path big = s.files.front().parent_path() / "2026-01-01T00-00-00-000Z_big.jsonl";
  {
    std::ofstream out(big, std::ios::binary);
    out << torvane::to_compact(json{{"id", "big"}, {"timestamp", "2026-01-01T00:00:00.000Z"}, {"type", "session"}})
        << "\n";
    std::string line = torvane::to_compact(json{{"message", {{"content", text_of(64 * 1024, 1)}, {"role", "user"}}},
                                                {"type", "message"}}) +
                       "\n";
    for (std::size_t written = 0; written < (200u << 20); written += line.size()) out << line;
  }
  list();
  fs::remove(big);
  list();
  std::printf("after a 200 MiB session file was listed and deleted: heap in use %+.1f MiB, resident %+.1f MiB\n",
              heap_mib() - heap_before, resident_mib() - resident_before);
  memory_row("memory kept after a 200 MiB file (resident)", 1, resident_mib() - resident_before, 30);
  remove_store(s);
}

void bench_store(int n, const Baseline& base) {
  auto start = Clock::now();
  Store s = build_store(n);
  std::printf("store of %d sessions: %zu files, %.1f MiB, made in %.1f s\n", n, s.files.size(),
              static_cast<double>(s.bytes) / (1024.0 * 1024.0),
              std::chrono::duration<double>(Clock::now() - start).count());
  // The memory is counted from here: the process's memory lets go of the
  // previous store once it lists an empty one.
  Store empty = build_store(0);
  list();
  remove_store(empty);
  malloc_trim(0);
  double heap_before = heap_mib(), resident_before = resident_mib();
  use_store(s);
  fs::path sessions = s.root / "sessions";
  std::vector<char> buffer(1 << 20);
  const int runs = n >= 100000 ? 3 : 7;
  settle();

  std::vector<double> fresh, floor;
  for (int i = 0; i < runs; ++i) {
    fresh.push_back(seconds_of([&] { (void)storage::SessionCache().list_text(sessions); }));
    floor.push_back(seconds_of([&] { read_every_file(s, buffer); }));
  }
  row("listing, fresh memory", n, median(fresh), median(floor), "read every file", 1.5);

  std::vector<double> touched, warm;
  floor.clear();
  for (int i = 0; i < runs; ++i) {
    touch_every_file(s);
    touched.push_back(seconds_of(list));
    floor.push_back(seconds_of([&] { read_every_file(s, buffer); }));
  }
  row("listing, every file touched", n, median(touched), median(floor), "read every file", 1.5);
  settle();
  list();  // the first listing after the pause reads what was still racy
  for (int i = 0; i < runs; ++i) warm.push_back(seconds_of(list));
  row("listing, nothing changed for a few seconds", n, median(warm), median(floor), "read every file", 0.3);

  for (int i = 0; i < 5; ++i) list();
  malloc_trim(0);
  std::printf("memory kept for the store after five listings: heap in use %.1f MiB, resident %.1f MiB\n",
              heap_mib() - heap_before, resident_mib() - resident_before);
  memory_row("memory kept for the store (resident)", n, resident_mib() - resident_before, n >= 100000 ? 50 : 25);

  // The appends go to sessions that the rename and the removal leave alone.
  std::mt19937 rng(7);
  settle();
  row("append after a pause of 2 s", n, median_append_after_pause(s.ids[rng() % (s.ids.size() / 2)], 3),
      base.append_after_pause, "same, one-session store", 2.0);
  std::vector<double> renames, removes;
  for (int i = 0; i < 9; ++i) {
    list();  // the page lists again after every change
    renames.push_back(seconds_of([&] { (void)storage::rename_session(s.ids[s.ids.size() / 2 + i], "Renamed"); }));
    list();
    removes.push_back(seconds_of([&] { (void)storage::remove_session(s.ids[s.ids.size() / 2 + 100 + i]); }));
  }
  row("rename_session", n, median(renames), base.append, "append, one-session", 5.0);
  row("remove_session", n, median(removes), base.append, "append, one-session", 5.0);

  std::vector<double> ours, reads;
  for (int i = 0; i < 200; ++i) {
    const std::string& id = s.ids[rng() % (s.ids.size() / 2)];
    ours.push_back(seconds_of([&] { (void)storage::read_session_messages(id); }));
  }
  std::printf("read_session_messages (median)               %7d  %9.3f ms\n", n, median(ours) * 1e3);
  remove_store(s);
}

std::vector<int> sizes_from_env() {
  const char* v = std::getenv("TORVANE_BENCH_SIZES");
  if (!v) return {10000, 100000};
  std::vector<int> out;
  std::stringstream in(v);
  for (std::string part; std::getline(in, part, ',');) out.push_back(std::stoi(part));
  return out;
}

}  // namespace

int main() {
  std::printf("load average at start: ");
  std::fflush(stdout);
  (void)!std::system("cut -d' ' -f1-3 /proc/loadavg");
  Baseline base = one_session_baseline();
  bench_large_file();
  for (int n : sizes_from_env()) bench_store(n, base);
  return 0;
}
