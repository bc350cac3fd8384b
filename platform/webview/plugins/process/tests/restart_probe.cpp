// Started by the restart test with a folder and arguments to keep. The first
// run asks the process plug-in to restart and records that its normal
// shutdown ran; the run it starts writes down its arguments and ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "system/process.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/process.hpp"
#include "webview/testing/app.hpp"

namespace fs = std::filesystem;
namespace {

fs::path g_folder;

void write_file(const fs::path& path, const std::string& content) {
  const fs::path partial = path.string() + ".partial";
  std::ofstream(partial, std::ios::binary) << content;
  fs::rename(partial, path);
}

void note_normal_shutdown() { write_file(g_folder / "first-ended", "atexit"); }

int restart_once() {
  std::atexit(note_normal_shutdown);
  auto backend = std::make_shared<webview::headless::HeadlessBackend>();
  webview::Builder builder{webview::modules::builtin_plugins()};
  builder.backend(backend);
  builder.plugin(webview::plugins::process_plugin());
  builder.setup([backend](webview::AppHandle) -> std::expected<void, std::string> {
    // Answered once the loop runs; a refusal must end the probe, not hang it.
    std::thread([backend, reply = backend->invoke({"plugin:process|restart"})]() mutable {
      auto answer = reply.get();
      if (answer.ok) return;
      write_file(g_folder / "first-failed", answer.value.dump());
      backend->quit(4);
    }).detach();
    return {};
  });
  auto context = webview::testing::small_context();
  context.command_authority = webview::testing::granting({"plugin:process|restart"});
  auto failed = builder.run(std::move(context));  // returns only on failure
  write_file(g_folder / "first-failed", failed ? "returned" : failed.error());
  return 3;
}

int record_arguments() {
  std::string joined;
  for (const std::string& argument : sys::process_arguments()) joined += argument + '\0';
  write_file(g_folder / "executable", sys::current_executable().string());
  write_file(g_folder / "arguments", joined);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_folder = argv[1];
  if (fs::exists(g_folder / "first-started")) return record_arguments();
  write_file(g_folder / "first-started", "");
  return restart_once();
}
