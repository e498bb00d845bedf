// The chat stream reader on a hostile stream: chunks of repeated "[DONE]"
// lines, each chunk leaving one line more unexamined. Prints, for growing
// numbers of chunks, the time, the bytes moved inside the reader and the bytes
// it holds at the end; linear cost shows as a constant time per chunk.
// TORVANE_BENCH_CHUNKS overrides the chunk counts (default 50000,200000,800000,1600000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "chat/sse_reader.hpp"

namespace {

std::vector<std::size_t> chunk_counts() {
  std::vector<std::size_t> out;
  const char* env = std::getenv("TORVANE_BENCH_CHUNKS");
  std::stringstream list(env ? env : "50000,200000,800000,1600000");
  for (std::string item; std::getline(list, item, ',');) out.push_back(std::stoul(item));
  return out;
}

}  // namespace

int main() {
  const std::string chunk = "data: [DONE]\ndata: [DONE]\n";
  std::printf("%10s %10s %10s %12s %12s %12s\n", "taken", "MB taken", "ms", "ns/chunk", "MB moved", "MB held");
  for (std::size_t count : chunk_counts()) {
    torvane::chat::SseReader reader([](const torvane::chat::StreamPiece&) {});
    const auto start = std::chrono::steady_clock::now();
    std::size_t taken = 0;  // chunks the reader took before any read error
    while (taken < count && reader.feed(chunk)) ++taken;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%10zu %10.1f %10.1f %12.1f %12.1f %12.1f%s\n", taken, taken * chunk.size() / 1e6, ms, ms * 1e6 / static_cast<double>(taken + !reader.error().empty()),
                reader.moved_bytes() / 1e6, reader.held_bytes() / 1e6, reader.error().empty() ? "" : "  (cap reached)");
  }
  return 0;
}
