/*
 * Reads the running process's command line and executable path from Linux /proc. On failure the
 * results are empty rather than errors.
 */
#include "system/process.hpp"

#include <fstream>
#include <iterator>

namespace sys {

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string::size_type start = 0;
  // Each argument ends in a NUL, so "a\0b\0" yields "a" and "b" with no trailing empty entry,
  // while an empty argument in "a\0\0b\0" stays as "".
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

std::filesystem::path current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace sys
