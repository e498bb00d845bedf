/*
 * Reads the arguments back from procfs, where each one ends in a zero byte, and restarts the
 * program by replacing the process image in place.
 */
#include "platform/own_process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace torvane::platform {

std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

std::string exec_own_executable(const std::filesystem::path& program_file, const std::vector<std::string>& args) {
  // The pointers lead into the strings of args, and execv needs the null entry as the list's end.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (!program_file.empty()) execv(program_file.c_str(), argv.data());
  // Reached with an empty path or after a failed first execv, because a successful one does not
  // return.
  execv("/proc/self/exe", argv.data());
  return std::strerror(errno);
}

}  // namespace torvane::platform
