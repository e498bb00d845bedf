// Build-time generator of the embedded file table:
//   embed_assets <site folder> <output .cpp> [<URL path>=<file> ...]
// Every regular file under the folder becomes an entry keyed by its URL path,
// brotli-compressed, placed by a perfect hash, and every script file adds its
// content-security-policy hash. A missing folder gives an empty table. Each
// further argument adds one file from elsewhere (a library installed on the
// build machine) under the URL path given.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "base/crypto.hpp"
#include "tools/asset_table_writer.hpp"

namespace fs = std::filesystem;
using torvane::tools::CompressedFile;

namespace {

struct SourceFile {
  std::string path;  // URL path
  fs::path location;
};

torvane::Result<std::vector<SourceFile>> list_site(const fs::path& root) {
  std::vector<SourceFile> files;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    files.push_back({"/" + fs::relative(it->path(), root).generic_string(), it->path()});
  }
  if (ec) return torvane::err("cannot list " + root.string() + ": " + ec.message());
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

torvane::Result<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return torvane::err("cannot open " + p.string());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return torvane::err("cannot read " + p.string());
  return content;
}

std::string brotli_compress(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

bool is_script(const std::string& path) {
  return path.ends_with(".js") || path.ends_with(".mjs");
}

std::string csp_hash(const std::string& content) {
  const auto digest = torvane::crypto::sha256(content);
  return "'sha256-" + torvane::crypto::base64(digest.data(), digest.size()) + "'";
}

// Quality 11 is slow on large bundles; the files are independent.
void compress_all(std::vector<CompressedFile>& files, const std::vector<std::string>& contents) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) files[i].brotli = brotli_compress(contents[i]);
  };
  std::vector<std::jthread> workers(std::max(1u, std::thread::hardware_concurrency()));
  for (auto& w : workers) w = std::jthread(work);
}

// "<URL path>=<file>": a path that begins with "/" and a file that exists.
torvane::Result<SourceFile> extra_file(const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos || eq == 0 || arg[0] != '/') return torvane::err("not <URL path>=<file>: " + arg);
  SourceFile file{arg.substr(0, eq), fs::path(arg.substr(eq + 1))};
  std::error_code ec;
  if (!fs::is_regular_file(file.location, ec)) return torvane::err("no such file: " + file.location.string());
  return file;
}

int fail(const std::string& message) {
  std::cerr << "embed_assets: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: embed_assets <site folder> <output .cpp> [<URL path>=<file> ...]");
  const fs::path root = argv[1];
  const fs::path output = argv[2];

  auto sources = list_site(root);
  if (!sources) return fail(sources.error());
  for (int i = 3; i < argc; ++i) {
    auto extra = extra_file(argv[i]);
    if (!extra) return fail(extra.error());
    const bool taken =
        std::any_of(sources->begin(), sources->end(), [&](const SourceFile& s) { return s.path == extra->path; });
    if (taken) return fail("two files for " + extra->path);
    sources->push_back(std::move(*extra));
  }
  std::sort(sources->begin(), sources->end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  std::vector<CompressedFile> files;
  std::vector<std::string> contents;
  std::vector<std::string> paths;
  std::vector<std::string> script_hashes;
  for (const auto& source : *sources) {
    auto content = read_file(source.location);
    if (!content) return fail(content.error());
    if (is_script(source.path)) script_hashes.push_back(csp_hash(*content));
    files.push_back({source.path, {}, content->size()});
    paths.push_back(source.path);
    contents.push_back(std::move(*content));
  }
  compress_all(files, contents);
  for (const auto& f : files) {
    if (f.brotli.empty()) return fail("cannot compress " + f.path);
  }

  auto index = torvane::tools::build_perfect_hash(paths);
  if (!index) return fail(index.error());

  // Written beside the target and renamed, so an interrupted run never
  // leaves a half-written source behind.
  const fs::path temporary = output.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    torvane::tools::write_asset_table(out, files, *index, script_hashes);
    out.flush();
    if (!out) return fail("cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, output, ec);
  if (ec) return fail("cannot write " + output.string() + ": " + ec.message());
  return 0;
}
