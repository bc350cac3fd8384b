/*
 * Runs readelf -n on a file through the shell and returns the first hex build id in its output, or
 * an empty string when the command fails or prints none.
 */
#include "readelf.hpp"

#include <cstdio>
#include <regex>

namespace sentry::testing {

std::string build_id_by_readelf(const std::filesystem::path& file) {
  std::string out;
  FILE* pipe = ::popen(("readelf -n '" + file.string() + "'").c_str(), "r");
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  std::smatch match;
  return std::regex_search(out, match, std::regex("Build ID: ([0-9a-f]+)")) ? match[1].str() : "";
}

}  // namespace sentry::testing
