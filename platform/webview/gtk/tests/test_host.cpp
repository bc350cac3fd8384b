// A small program on the GTK backend, started by the end-to-end test the way
// users start the real one: one window with a test page whose calls go
// through the real bridge. The page's results come out as one line,
// "report <json>", on standard output; the program ends when its standard
// input closes, which also happens when the test that started it dies.
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "webview/gtk/testing/test_assets.hpp"
#include "webview/api_scripts.hpp"
#include "webview/builder.hpp"
#include "webview/gtk_backend.hpp"
#include "webview/invoke.hpp"
#include "webview/modules.hpp"

namespace {

using namespace webview;

constexpr std::string_view kPage = R"(<!doctype html><meta charset="utf-8"><title>Test page</title>
<body style="margin:0;background:#1f8a70;font:32px sans-serif">
<div style="position:absolute;left:25%;top:25%;width:50%;height:50%;background:#fff"></div>
<script>
const api = window.__WEBVIEW__;
const outcome = (p) => p.then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, value: String(e) }));
(async () => {
  const r = { probeScript: window.__probe, secure: window.isSecureContext };
  r.share = await outcome(api.invoke('share_available'));
  r.unknown = await outcome(api.invoke('no_such_command'));
  r.refused = await outcome(api.invoke('plugin:probe|poke'));
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  api.invoke('report', r);
})();
</script>)";

void write_line(const std::string& line) {
  [[maybe_unused]] auto written = ::write(STDOUT_FILENO, line.data(), line.size());
}

GeneratedContext test_context() {
  GeneratedContext context;
  context.config.identifier = "com.example.gtk-test-host";
  WindowConfig window;
  window.title = "Test Host";
  window.width = 640;
  window.height = 480;
  window.center = true;
  context.config.app.windows.push_back(window);
  context.assets = std::make_unique<gtk::testing::TestAssets>(gtk::testing::TestAssets::Files{{"/index.html", std::string(kPage)}});
  context.global_api_scripts = global_api_scripts();
  return context;
}

Plugin probe_plugin() {
  Plugin probe;
  probe.name = "probe";
  probe.page_script = "window.__probe = window.__WEBVIEW__ ? 'after the core' : 'before the core';";
  // Never reached: the context's empty command authority refuses it.
  probe.commands.emplace("poke", [](Invocation call) { call.resolver.resolve("poked"); });
  return probe;
}

bool handle_command(Invocation& call) {
  if (call.command == "share_available") return call.resolver.resolve(true), true;
  if (call.command != "report") return false;
  Json report = call.args;
  if (auto handle = call.window().native_handle()) report["window"] = *handle;
  else report["window_error"] = handle.error();
  write_line("report " + report.dump() + "\n");
  call.resolver.resolve(nullptr);
  return true;
}

}  // namespace

int main() {
  Builder builder{modules::builtin_plugins()};
  builder.backend(webview::gtk::make_backend());
  builder.plugin(probe_plugin());
  builder.invoke_handler(handle_command);
  builder.setup([](AppHandle app) -> std::expected<void, std::string> {
    std::thread([app] {
      while (std::fgetc(stdin) != EOF) {
      }
      app.exit(0);
    }).detach();
    return {};
  });
  auto ran = builder.run(test_context());
  write_line("test host: " + ran.error() + "\n");
  return 1;
}
