#pragma once
// Writes the generated C++ source of an embedded file table.
#include <ostream>
#include <string>
#include <vector>

#include "tools/perfect_hash_builder.hpp"

namespace torvane::tools {

struct CompressedFile {
  std::string path;  // URL path, begins with "/"
  std::string brotli;
  std::size_t original_size = 0;
};

// `files` in path order; `index.slot_of` refers to that order.
void write_asset_table(std::ostream& out, const std::vector<CompressedFile>& files,
                       const PerfectHashIndex& index, const std::vector<std::string>& script_hashes);

}  // namespace torvane::tools
