// The store against the floor of the system calls it cannot avoid, both sides
// measured in the same run and interleaved, with the ratio printed:
//   - listing, first (a fresh memory) and again (memory kept), against opening,
//     reading and closing every file of the sessions folder once;
//   - append_session_message against open + write + close of the same line on
//     the same file; read_session_messages against open + read + close of it;
//   - the memory the listing keeps for the largest store.
// Stores are generated in a temporary storage root: sessions with index files
// as create_shared_session makes them, message lines as the store writes them.
// TORVANE_BENCH_SIZES overrides the listing sizes (default 1000,10000,100000).
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

constexpr int kLinesPerSession = 8;
constexpr int kLargeEvery = 50;  // one line in 50 is large
constexpr std::size_t kLargeBytes = 16 * 1024;
constexpr int kWorkingFolders = 25;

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

Store build_store(int sessions) {
  Store s{make_temp_dir("root"), make_temp_dir("home"), {}, {}, 0};
  use_store(s);
  long line_no = 0;
  for (int i = 0; i < sessions; ++i) {
    std::string cwd = "/work/projects/project-" + std::to_string(i % kWorkingFolders);
    auto made = storage::create_shared_session("Session " + std::to_string(i), cwd, "pi");
    if (!made) {
      std::fprintf(stderr, "create failed: %s\n", made.error().c_str());
      std::exit(1);
    }
    s.ids.push_back((*made)["id"]);
    std::string body;
    for (int k = 0; k < kLinesPerSession; ++k, ++line_no) {
      bool large = line_no % kLargeEvery == 0;
      std::size_t bytes = large ? kLargeBytes : 120 + static_cast<std::size_t>((line_no * 37) % 900);
      bool user = k % 2 == 0;
      json parts = json::array();
      if (!user) parts.push_back({{"thinking", text_of(200, k)}, {"type", "thinking"}});
      parts.push_back({{"text", text_of(bytes, k)}, {"type", "text"}});
      char id[24];
      std::snprintf(id, sizeof id, "%08lx", static_cast<unsigned long>(line_no));
      json line = {{"id", id},
                   {"message", {{"content", parts}, {"role", user ? "user" : "assistant"}}},
                   {"timestamp", (*made)["createdAt"]},
                   {"type", "message"}};
      body += torvane::to_compact(line) + "\n";
    }
    std::ofstream(std::string((*made)["filePath"]), std::ios::app | std::ios::binary) << body;
  }
  for (const auto& e : fs::recursive_directory_iterator(s.root / "sessions")) {
    if (!e.is_regular_file()) continue;
    s.files.push_back(e.path());
    s.bytes += e.file_size();
  }
  return s;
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

// Both sides, interleaved, each the median of its runs.
std::pair<double, double> side_by_side(int runs, const std::function<void()>& ours,
                                       const std::function<void()>& floor) {
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    a.push_back(seconds_of(ours));
    b.push_back(seconds_of(floor));
  }
  return {median(a), median(b)};
}

void report(const char* what, int n, std::pair<double, double> t, const char* unit, double scale) {
  std::printf("%-34s %7d  ours %10.3f %s  floor %10.3f %s  ratio %.2f\n", what, n, t.first * scale, unit,
              t.second * scale, unit, t.first / t.second);
  std::fflush(stdout);
}

// Open, read into a buffer kept between files, close: every file once.
void read_every_file(const Store& s, std::vector<char>& buffer) {
  for (const auto& p : s.files) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    for (;;) {
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
    }
    ::close(fd);
  }
}

void bench_listing(Store& s, int n) {
  use_store(s);
  fs::path sessions = s.root / "sessions";
  std::vector<char> buffer(1 << 20);
  int runs = n >= 100000 ? 3 : n >= 10000 ? 5 : 15;

  // Memory kept by a first listing.
  std::size_t before = mallinfo2().uordblks;
  auto cache = std::make_unique<storage::SessionCache>();
  { json listed = cache->list(sessions); }
  std::size_t kept = mallinfo2().uordblks - before;

  report("listing, first (fresh memory)", n,
         side_by_side(runs, [&] { storage::SessionCache().list(sessions); }, [&] { read_every_file(s, buffer); }),
         "ms", 1e3);
  report("listing, again (memory kept)", n,
         side_by_side(runs, [&] { cache->list(sessions); }, [&] { read_every_file(s, buffer); }), "ms", 1e3);
  std::printf("%-34s %7d  %.1f MiB for %zu files (%.0f bytes each)\n", "memory kept by the listing", n,
              static_cast<double>(kept) / (1024.0 * 1024.0), s.files.size(),
              static_cast<double>(kept) / static_cast<double>(s.files.size()));
}

void bench_append_read(Store& s, int n) {
  use_store(s);
  std::mt19937 rng(42);
  const int calls = 2000;
  std::vector<std::string> order;
  for (int i = 0; i < calls; ++i) order.push_back(s.ids[rng() % s.ids.size()]);
  std::map<std::string, fs::path> file_of;
  for (const auto& p : s.files)
    for (const auto& id : s.ids)
      if (p.extension() == ".jsonl" && p.filename().string().find(id) != std::string::npos) file_of[id] = p;
  auto line = torvane::to_compact(*storage::append_session_message(order[0], "user", "x", std::nullopt)) + "\n";
  // The session files must look settled, as a real store's do.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));

  std::vector<double> ours, floor;
  for (int i = 0; i < calls; ++i) {
    ours.push_back(seconds_of([&] { (void)storage::append_session_message(order[i], "user", "x", std::nullopt); }));
    floor.push_back(seconds_of([&] {
      int fd = ::open(file_of[order[i]].c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) {
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
      }
    }));
  }
  report("append_session_message (median)", n, {median(ours), median(floor)}, "us", 1e6);
  ours.clear();
  floor.clear();
  std::vector<char> buffer(1 << 20);
  for (int i = 0; i < 500; ++i) {
    ours.push_back(seconds_of([&] { (void)storage::read_session_messages(order[i]); }));
    floor.push_back(seconds_of([&] {
      int fd = ::open(file_of[order[i]].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
      }
    }));
  }
  report("read_session_messages (median)", n, {median(ours), median(floor)}, "us", 1e6);
}

std::vector<int> sizes_from_env() {
  const char* v = std::getenv("TORVANE_BENCH_SIZES");
  if (!v) return {1000, 10000, 100000};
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
  std::vector<Store> made;
  for (int n : {1, 1000, 10000}) {
    Store s = build_store(n);
    bench_append_read(s, n);
    made.push_back(std::move(s));
  }
  for (int n : sizes_from_env()) {
    auto start = Clock::now();
    Store s = build_store(n);
    std::printf("store of %d sessions: %zu files, %.1f MiB, made in %.1f s\n", n, s.files.size(),
                static_cast<double>(s.bytes) / (1024.0 * 1024.0),
                std::chrono::duration<double>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    bench_listing(s, n);
    fs::remove_all(s.root);
    fs::remove_all(s.home);
  }
  for (auto& s : made) {
    fs::remove_all(s.root);
    fs::remove_all(s.home);
  }
  return 0;
}
