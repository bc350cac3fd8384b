#pragma once
// Page scripts in a real JavaScript engine (node), run in order in one global
// scope as a web view runs its document-start scripts and then the page's own.
// Needs NODE_EXECUTABLE and SCRIPT_RUNNER (run_scripts.js) defined.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "webview/json.hpp"

namespace webview::testing {

// What the scripts leave in window.__result, once settled.
inline Json run_in_node(const std::vector<std::string>& scripts) {
  namespace fs = std::filesystem;
  const fs::path list = fs::temp_directory_path() / ("page-scripts-" + std::to_string(::getpid()) + ".json");
  std::ofstream(list) << Json(scripts).dump();
  const std::string command = std::string(NODE_EXECUTABLE) + " " + SCRIPT_RUNNER + " " + list.string();
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char chunk[4096];
  for (std::size_t n; pipe && (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  const int status = pipe ? ::pclose(pipe) : -1;
  fs::remove(list);
  EXPECT_EQ(status, 0) << out;
  return Json::parse(out, nullptr, false);
}

}  // namespace webview::testing
