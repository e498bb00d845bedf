// The session listing and the reading of one session against a plain read of
// the same bytes, on stores of 1,000 and 10,000 sessions built in a temporary
// storage root. Ratios of store time to plain-read time are printed at the end.
//
// Sessions and index files come from create_shared_session; message lines are
// written straight into the session files in the layout append_session_message
// writes (its own line for a probe session is the template), because appending
// through the store looks the session file up among all files on every call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "storage/sessions/session_commands.hpp"

namespace fs = std::filesystem;
namespace storage = torvane::storage;
using torvane::json;

namespace {

constexpr int kLinesPerSession = 20;
constexpr int kLargeEvery = 50;              // one line in 50 is large
constexpr std::size_t kLargeBytes = 64 * 1024;
constexpr int kWorkingFolders = 25;

struct Store {
  fs::path root;
  fs::path home;
  std::string mid_id;       // session read by the read benchmarks
  fs::path mid_file;
  std::uintmax_t total_bytes = 0;
  std::size_t file_count = 0;
};

std::map<int, Store> g_stores;

void use_store(const Store& s) {
  setenv("TORVANE_CODING_AGENT_DIR", s.root.c_str(), 1);
  setenv("HOME", s.home.c_str(), 1);
}

fs::path make_temp_dir(const char* tag) {
  std::string tmpl = (fs::temp_directory_path() / (std::string("storage_bench_") + tag + "_XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return tmpl;
}

std::string text_of(std::size_t bytes, int seed) {
  static const std::string words =
      "the quick brown fox jumps over the lazy dog while the build runs and tests pass ";
  std::string out;
  out.reserve(bytes);
  for (std::size_t i = static_cast<std::size_t>(seed) % words.size(); out.size() < bytes; ++i)
    out.push_back(words[i % words.size()]);
  return out;
}

// The message line the store writes, taken from a real append.
json template_line(const fs::path& root, const fs::path& home) {
  Store probe{root, home, {}, {}, 0, 0};
  use_store(probe);
  auto made = storage::create_shared_session("probe", "/work/probe", "pi");
  if (!made) std::exit(1);
  auto line = storage::append_session_message((*made)["id"].get<std::string>(), "user", "x",
                                              std::string("y"));
  if (!line) {
    std::fprintf(stderr, "append failed: %s\n", line.error().c_str());
    std::exit(1);
  }
  (void)storage::remove_session((*made)["id"].get<std::string>());
  return *line;
}

Store build_store(int sessions, const json& line_template) {
  Store s;
  s.root = make_temp_dir("root");
  s.home = make_temp_dir("home");
  use_store(s);
  long line_no = 0;
  std::vector<std::pair<std::uintmax_t, std::string>> sizes;
  for (int i = 0; i < sessions; ++i) {
    std::string cwd = "/work/projects/project-" + std::to_string(i % kWorkingFolders);
    auto made = storage::create_shared_session("Session " + std::to_string(i), cwd, "pi");
    if (!made) {
      std::fprintf(stderr, "create failed: %s\n", made.error().c_str());
      std::exit(1);
    }
    fs::path file = (*made)["filePath"].get<std::string>();
    std::ofstream out(file, std::ios::app | std::ios::binary);
    for (int k = 0; k < kLinesPerSession; ++k, ++line_no) {
      bool large = line_no % kLargeEvery == 0;
      std::size_t bytes = large ? kLargeBytes : 120 + static_cast<std::size_t>((line_no * 37) % 900);
      json line = line_template;
      char id[24];
      std::snprintf(id, sizeof id, "%08lx", static_cast<unsigned long>(line_no));
      line["id"] = id;
      bool user = k % 2 == 0;
      line["message"]["role"] = user ? "user" : "assistant";
      json parts = json::array();
      if (!user) parts.push_back({{"thinking", text_of(200, k)}, {"type", "thinking"}});
      parts.push_back({{"text", text_of(bytes, k)}, {"type", "text"}});
      line["message"]["content"] = parts;
      line["timestamp"] = (*made)["createdAt"];
      out << torvane::to_compact(line) << '\n';
    }
    out.close();
    sizes.emplace_back(fs::file_size(file), (*made)["id"].get<std::string>());
  }
  // The mid-size session: the median by file size.
  std::sort(sizes.begin(), sizes.end());
  s.mid_id = sizes[sizes.size() / 2].second;
  for (const auto& e : fs::recursive_directory_iterator(s.root / "sessions")) {
    if (!e.is_regular_file()) continue;
    ++s.file_count;
    s.total_bytes += e.file_size();
    if (e.path().extension() == ".jsonl" &&
        e.path().filename().string().find(s.mid_id) != std::string::npos)
      s.mid_file = e.path();
  }
  return s;
}

std::string read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_ListSharedSessions(benchmark::State& state) {
  const Store& s = g_stores.at(static_cast<int>(state.range(0)));
  use_store(s);
  for (auto _ : state) {
    auto r = storage::list_shared_sessions();
    benchmark::DoNotOptimize(r);
  }
}

// Every file under the sessions folder (session and index files), found by
// walking the folder and read fully into memory.
void BM_PlainReadAllFiles(benchmark::State& state) {
  const Store& s = g_stores.at(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(s.root / "sessions"))
      if (e.is_regular_file()) bytes += read_whole(e.path()).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.total_bytes));
}

void BM_ReadSessionMessages(benchmark::State& state) {
  const Store& s = g_stores.at(static_cast<int>(state.range(0)));
  use_store(s);
  for (auto _ : state) {
    auto r = storage::read_session_messages(s.mid_id);
    benchmark::DoNotOptimize(r);
  }
}

void BM_PlainReadOneFile(benchmark::State& state) {
  const Store& s = g_stores.at(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto text = read_whole(s.mid_file);
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_ListSharedSessions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAllFiles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSessionMessages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReadOneFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps each run's real time per iteration (ns) so the ratios can be printed.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        ns[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  fs::path probe_root = make_temp_dir("probe");
  fs::path probe_home = make_temp_dir("probehome");
  json line_template = template_line(probe_root, probe_home);
  for (int n : {1000, 10000}) {
    g_stores[n] = build_store(n, line_template);
    const Store& s = g_stores[n];
    std::printf("store %d sessions: %zu files, %.1f MiB; mid session %s (%ju bytes)\n", n,
                s.file_count, static_cast<double>(s.total_bytes) / (1024.0 * 1024.0),
                s.mid_id.c_str(), fs::file_size(s.mid_file));
  }
  std::fflush(stdout);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nRatios (real time, store call / plain read of the same bytes):\n");
  for (int n : {1000, 10000}) {
    auto get = [&](const char* name) {
      auto it = reporter.ns.find(std::string(name) + "/" + std::to_string(n));
      return it == reporter.ns.end() ? 0.0 : it->second;
    };
    double list = get("BM_ListSharedSessions"), all = get("BM_PlainReadAllFiles");
    double read = get("BM_ReadSessionMessages"), one = get("BM_PlainReadOneFile");
    if (all > 0) std::printf("  %5d sessions: list_shared_sessions / plain read all = %.2f\n", n, list / all);
    if (one > 0) std::printf("  %5d sessions: read_session_messages / plain read one = %.2f\n", n, read / one);
  }

  benchmark::Shutdown();
  for (const auto& p : {probe_root, probe_home}) fs::remove_all(p);
  for (const auto& [n, s] : g_stores) {
    fs::remove_all(s.root);
    fs::remove_all(s.home);
  }
  return 0;
}
