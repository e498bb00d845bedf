/*
 * Unpacks a gzip-compressed tar held in memory and picks one program's bytes out of it. The
 * archive is first inflated whole, up to kMaxReleaseBytes, then walked header by header into a
 * list of regular files, from which the program is chosen. The listed contents are views into the
 * inflated text, so that text must outlive the list; the chosen file is copied out before both go.
 */
#include "shell/updater/archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/updater/limits.hpp"

namespace torvane::shell::updater {

namespace {

constexpr std::size_t kBlock = 512;

Result<std::string> gunzip(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so a bare zlib
  // stream is refused.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return err("the update archive could not be unpacked");
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  bool too_large = false;
  while (rc != Z_STREAM_END) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    std::size_t produced = buffer.size() - z.avail_out;
    // Checked before the bytes are kept, and the string grows by doubling only
    // up to the bound, so a stream that inflates without end costs no more.
    if (out.size() + produced > kMaxReleaseBytes) {
      too_large = true;
      break;
    }
    if (out.size() + produced > out.capacity())
      out.reserve(std::min<std::size_t>(kMaxReleaseBytes, std::max(out.size() + produced, out.capacity() * 2)));
    out.append(reinterpret_cast<char*>(buffer.data()), produced);
    // A full buffer earns another round instead, since zlib may still hold output. Here rc stays
    // Z_OK, which the check after the loop reports as an incomplete stream.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // input ended early
  }
  inflateEnd(&z);
  if (too_large)
    return err("the update archive unpacks to more than " + std::to_string(kMaxReleaseBytes >> 20) + " MiB");
  if (rc != Z_STREAM_END) return err("the update archive is not a complete gzip stream");
  return out;
}

// Leading spaces and NULs are skipped, and the first one after a digit ends the number: "0000755"
// and a NUL give 493, which is mode 0755. A blank field reads as 0; any other character makes the
// field invalid.
std::optional<std::uint64_t> octal(std::string_view field) {
  std::uint64_t value = 0;
  bool digits = false;
  for (char c : field) {
    if (c == '\0' || c == ' ') {
      if (digits) break;
      continue;
    }
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + std::uint64_t(c - '0');
    digits = true;
  }
  return value;
}

std::string_view c_string(std::string_view field) { return field.substr(0, field.find('\0')); }

std::string_view base_name(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The "path" record of a pax extended header ("LEN path=VALUE\n" records).
std::optional<std::string> pax_path(std::string_view records) {
  while (!records.empty()) {
    auto space = records.find(' ');
    if (space == std::string_view::npos) break;
    std::uint64_t len = 0;
    for (char c : records.substr(0, space)) {
      if (c < '0' || c > '9') return std::nullopt;
      len = len * 10 + std::uint64_t(c - '0');
    }
    // LEN counts the whole record, with its own digits, the space and the newline: in "16
    // path=bin/app\n" the space is at 2, so the record text is the 12 characters from index 3. The
    // lower bound keeps that subtraction from wrapping.
    if (len <= space + 1 || len > records.size()) return std::nullopt;
    std::string_view record = records.substr(space + 1, len - space - 2);
    if (record.substr(0, 5) == "path=") return std::string(record.substr(5));
    records.remove_prefix(len);
  }
  return std::nullopt;
}

struct Member {
  std::string path;
  std::uint32_t mode = 0;
  std::string_view content;
};

Result<std::vector<Member>> regular_files(std::string_view tar) {
  std::vector<Member> files;
  std::optional<std::string> long_name;
  std::size_t at = 0;
  while (at + kBlock <= tar.size()) {
    std::string_view header = tar.substr(at, kBlock);
    if (header.find_first_not_of('\0') == std::string_view::npos) return files;  // end of archive
    auto size = octal(header.substr(124, 12));
    auto mode = octal(header.substr(100, 8));
    if (!size || !mode) return err("the update archive has a damaged entry");
    std::size_t data_at = at + kBlock;
    // The loop condition keeps data_at within the tar, so the subtraction cannot wrap.
    if (*size > tar.size() - data_at) return err("the update archive is truncated");
    std::string_view content = tar.substr(data_at, *size);
    char type = header[156];
    std::string path(c_string(header.substr(0, 100)));
    if (header.substr(257, 5) == "ustar") {
      std::string prefix(c_string(header.substr(345, 155)));
      if (!prefix.empty()) path = prefix + "/" + path;
    }
    if (type == 'L') {
      long_name = std::string(c_string(content));
    } else if (type == 'x') {
      long_name = pax_path(content);
    } else {
      if (long_name) path = *long_name;
      // A long name holds for one entry only, so it is dropped even when that entry is a folder
      // and not listed.
      long_name.reset();
      if (type == '0' || type == '\0') files.push_back({path, static_cast<std::uint32_t>(*mode), content});
    }
    // Contents are padded to whole blocks: 700 bytes take up 1024, and 0 bytes take none.
    at = data_at + (*size + kBlock - 1) / kBlock * kBlock;
  }
  if (files.empty()) return err("the update archive is truncated");
  return files;
}

}  // namespace

Result<std::string> executable_from_tar_gz(std::string_view archive, std::string_view program_name) {
  auto tar = gunzip(archive);
  if (!tar) return err(tar.error());
  auto files = regular_files(*tar);
  if (!files) return err(files.error());
  // The first file with the right name wins, whatever its mode; modes matter only when no name
  // matches.
  for (const auto& f : *files)
    if (base_name(f.path) == program_name) return std::string(f.content);
  const Member* executable = nullptr;
  for (const auto& f : *files) {
    if (!(f.mode & 0111)) continue;
    if (executable) return err("the update archive holds several programs and none named " + std::string(program_name));
    executable = &f;
  }
  if (!executable) return err("the update archive holds no program");
  return std::string(executable->content);
}

}  // namespace torvane::shell::updater
