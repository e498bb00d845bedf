// Lookup in the embedded file table's perfect-hash index against a
// std::unordered_map over the same paths; each pair is printed together.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/assets.hpp"

namespace {

using torvane::shell::EmbeddedAsset;
using torvane::shell::embedded_assets;

// Copies the paths into owned strings, so both sides of a pair are probed with the same keys held
// outside the table.
std::vector<std::string> hit_paths() {
  const auto& t = embedded_assets();
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < t.count; ++i) paths.emplace_back(t.entries[i].path);
  return paths;
}

// Routes of the single-page application and near misses: what the serving
// rule looks up before it falls back to "/index.html".
std::vector<std::string> miss_paths() {
  std::vector<std::string> paths;
  for (const auto& p : hit_paths()) {
    // Two probes per embedded path: "/index.html" yields "/index.html.html" and
    // "/index.html/index.html".
    paths.push_back(p + ".html");
    paths.push_back(p + "/index.html");
  }
  return paths;
}

// Keys and values refer into the embedded table instead of copying it, so the map is usable only
// while the table's storage stays put.
std::unordered_map<std::string_view, const EmbeddedAsset*> baseline_map() {
  const auto& t = embedded_assets();
  std::unordered_map<std::string_view, const EmbeddedAsset*> map;
  for (std::size_t i = 0; i < t.count; ++i) map.emplace(t.entries[i].path, &t.entries[i]);
  return map;
}

template <class Find>
void run_lookups(benchmark::State& state, const std::vector<std::string>& paths, Find find) {
  // Without this return, the loop would read paths[0] from an empty vector.
  if (paths.empty()) {
    state.SkipWithError("the embedded table is empty");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(paths[i]));
    // Wraps by comparison, which keeps an integer division out of the timed loop; with three
    // paths, i runs 0, 1, 2, 0.
    if (++i == paths.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void register_pair(const std::string& name, const std::vector<std::string>& paths) {
  // The paths are captured by copy because the body runs later, from RunSpecifiedBenchmarks, when
  // main's temporary vector is gone.
  benchmark::RegisterBenchmark((name + "/perfect_hash").c_str(), [paths](benchmark::State& s) {
    run_lookups(s, paths, [](std::string_view p) { return embedded_assets().find(p); });
  });
  benchmark::RegisterBenchmark((name + "/unordered_map").c_str(), [paths](benchmark::State& s) {
    // Built before the timed loop starts, so its cost stays out of the lookup figures.
    const auto map = baseline_map();
    run_lookups(s, paths, [&map](std::string_view p) {
      const auto it = map.find(p);
      return it == map.end() ? nullptr : it->second;
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_pair("find_hit", hit_paths());
  register_pair("find_miss", miss_paths());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
