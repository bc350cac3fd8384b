/*
 * Runs page scripts under node and starts apps whose pages get the global API scripts. run_in_node
 * writes the script list as a JSON array into a scratch folder and starts the runner script under
 * node through popen. It collects all of the runner's standard output and parses that output as
 * the result.
 */
#include "webview/testing/page_scripts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "system/testing/temp_dir.hpp"
#include "webview/api_scripts.hpp"
#include "webview/testing/app.hpp"

namespace webview::testing {

Json run_in_node(const std::vector<std::string>& scripts) {
  const sys::testing::TempDir scratch("page-scripts");
  const std::filesystem::path list = scratch.path() / "scripts.json";
  sys::testing::write_file(list, Json(scripts).dump());
  const std::string command = std::string(NODE_EXECUTABLE) + " " + SCRIPT_RUNNER + " " + list.string();
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char chunk[4096];
  // Reads until end of output. If popen failed, pipe is null and the loop does not run.
  for (std::size_t n; pipe && (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  // -1 stands for a popen that never started, so the EXPECT below fails and shows whatever output
  // there is.
  const int status = pipe ? ::pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << out;
  return Json::parse(out, nullptr, false);
}

std::unique_ptr<headless::RunningApp> start_with_api_scripts(Builder& builder) {
  auto context = small_context();
  // Each script view is copied into the context's list, keeping global_api_scripts' order.
  for (std::string_view script : global_api_scripts()) context.global_api_scripts.push_back(script);
  return start(builder, std::move(context));
}

}  // namespace webview::testing
