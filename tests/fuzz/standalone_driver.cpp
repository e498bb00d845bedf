// Runs a libFuzzer target without libFuzzer (for compilers that lack
// -fsanitize=fuzzer): every file named on the command line (or in a named
// folder) is run once, then mutations of them until -runs=N inputs or
// -max_total_time=S seconds. -seed=N fixes the random sequence. Inputs are
// never written anywhere. A failed check aborts, like under libFuzzer.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

Input read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const Input& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

// Small JSON pieces make mutations reach past the first syntax error.
const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "-1", "0", "2.5",
                               "1e400", "18446744073709551616", "\"token\"", "\"tenantId\"", "\"models\"",
                               "\"platform\"", "\"k\"", "\\u0000", "\\ud800", "\xff", " "};

Input mutate(Input in, const std::vector<Input>& corpus, std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 6) {
      case 0:  // flip a byte
        if (!in.empty()) in[pick(in.size())] = static_cast<std::uint8_t>(rng());
        break;
      case 1:  // drop a range
        if (!in.empty()) {
          auto at = pick(in.size());
          auto len = 1 + pick(std::min<std::size_t>(16, in.size() - at));
          in.erase(in.begin() + at, in.begin() + at + std::min(len, in.size() - at));
        }
        break;
      case 2: {  // insert a token
        const char* t = kTokens[pick(std::size(kTokens))];
        auto at = pick(in.size() + 1);
        in.insert(in.begin() + at, t, t + std::char_traits<char>::length(t));
        break;
      }
      case 3:  // truncate
        in.resize(pick(in.size() + 1));
        break;
      case 4: {  // splice with another corpus entry
        const Input& other = corpus[pick(corpus.size())];
        if (!other.empty()) {
          auto from = pick(other.size());
          auto at = pick(in.size() + 1);
          in.insert(in.begin() + at, other.begin() + from, other.end());
        }
        break;
      }
      default:  // duplicate a range
        if (!in.empty()) {
          auto at = pick(in.size());
          Input piece(in.begin() + at, in.begin() + std::min(in.size(), at + 1 + pick(32)));
          in.insert(in.begin() + pick(in.size() + 1), piece.begin(), piece.end());
        }
        break;
    }
  }
  if (in.size() > 4096) in.resize(4096);
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  long long runs = -1;
  double max_seconds = 10;
  std::uint64_t seed = std::random_device{}();
  std::vector<Input> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("-runs=", 0) == 0) {
      runs = std::atoll(arg.c_str() + 6);
    } else if (arg.rfind("-max_total_time=", 0) == 0) {
      max_seconds = std::atof(arg.c_str() + 16);
    } else if (arg.rfind("-seed=", 0) == 0) {
      seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
    } else if (arg.rfind("-", 0) == 0) {
      continue;  // other libFuzzer options mean nothing here
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) corpus.push_back(read_file(entry.path()));
    } else {
      corpus.push_back(read_file(arg));
    }
  }
  if (corpus.empty()) corpus.push_back({});
  for (const auto& input : corpus) run(input);

  std::mt19937_64 rng(seed);
  const auto start = std::chrono::steady_clock::now();
  long long done = 0;
  for (; runs < 0 || done < runs; ++done) {
    if (runs < 0 && (done & 255) == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= max_seconds)
      break;
    run(mutate(corpus[static_cast<std::size_t>(rng() % corpus.size())], corpus, rng));
  }
  std::printf("standalone fuzz driver: %zu corpus inputs, %lld mutated inputs, seed %llu\n", corpus.size(), done,
              static_cast<unsigned long long>(seed));
  return 0;
}
