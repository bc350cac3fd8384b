// Runs of one page that alternate between fetching a 100 MiB body directly
// from a loopback server and through window.__WEBVIEW__.http.fetch, both to
// an ArrayBuffer in page code, while the page keeps calling a cheap command.
// Prints the medians and their ratio, the worst reply latency of that command
// during each kind of transfer, and how far the program's peak resident
// memory rose above its size before the first transfer.
// Usage: bench_http_body [ROUNDS], on a display.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "webview/plugins/http/testing/grants.hpp"
#include "system/testing/loopback_server.hpp"
#include "webview/gtk/testing/test_assets.hpp"
#include "webview/api_scripts.hpp"
#include "webview/builder.hpp"
#include "webview/gtk_backend.hpp"
#include "webview/invoke.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/http.hpp"

namespace {

using namespace webview;

// 100 << 20 = 104,857,600 bytes.
constexpr std::size_t kBodyBytes = std::size_t{100} << 20;

// Each round times a direct fetch and then a plug-in fetch, so any drift over the run falls on
// both kinds. While each body downloads, ping keeps invoking 'ping' and keeps the slowest reply.
// The 'baseline' command is sent before the first transfer.
std::string page(const std::string& server, int rounds) {
  return R"(<!doctype html><meta charset="utf-8"><script>
const api = window.__WEBVIEW__;
const url = ')" + server + R"(/body';
async function ping(state) {
  while (state.on) {
    const start = performance.now();
    await api.invoke('ping');
    state.worst = Math.max(state.worst, performance.now() - start);
  }
}
async function timed(get) {
  const state = { on: true, worst: 0 };
  const pinging = ping(state);
  const start = performance.now();
  const bytes = (await (await get()).arrayBuffer()).byteLength;
  const ms = performance.now() - start;
  state.on = false;
  await pinging;
  return { ms, bytes, worst: state.worst };
}
(async () => {
  await api.invoke('baseline');
  const direct = [], native = [];
  for (let i = 0; i < )" + std::to_string(rounds) + R"(; i++) {
    direct.push(await timed(() => fetch(url)));
    native.push(await timed(() => api.http.fetch(url)));
  }
  api.invoke('report', { direct, native });
})();
</script>)";
}

// A /proc/self/status figure in KiB.
long status_kib(const std::string& key) {
  // A line reads like "VmRSS:   51234 kB". std::stol skips the leading spaces and stops at " kB".
  // A key that is absent gives -1.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  return -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count averages the two middle values, so {1, 2, 3, 4} gives 2.5. rounds is at least 1,
  // so the vector is never empty here.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
  double median_ms = 0;
  double worst_reply_ms = 0;
  bool whole = true;
};

Figures figures(const Json& runs) {
  Figures out;
  std::vector<double> times;
  for (const Json& run : runs) {
    times.push_back(run["ms"].get<double>());
    out.worst_reply_ms = std::max(out.worst_reply_ms, run["worst"].get<double>());
    // One run whose byte count differs from kBodyBytes marks the whole kind as short.
    out.whole = out.whole && run["bytes"].get<std::size_t>() == kBodyBytes;
  }
  out.median_ms = median(times);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument makes atoi return 0, which is raised to 1 round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string body(kBodyBytes, 'b');
  sys::testing::LoopbackServer server{[&](const sys::testing::ReceivedRequest&, const std::function<bool(std::string_view)>& send) {
    // Every request gets the same reply. The CORS header lets the page's direct fetch read a body
    // from another origin, and Content-Length gives the exact size.
    send("HTTP/1.1 200 OK\r\nConnection: close\r\nAccess-Control-Allow-Origin: *\r\n"
         "Content-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n");
    send(body);
  }};

  GeneratedContext context;
  context.config.identifier = "com.example.http-body-bench";
  context.config.app.windows.push_back(WindowConfig{});
  context.assets = std::make_unique<gtk::testing::TestAssets>(gtk::testing::TestAssets::Files{
      {"/index.html", page("http://127.0.0.1:" + std::to_string(server.port()), rounds)}});
  context.global_api_scripts = global_api_scripts();
  // Lets the plug-in fetch reach any http host and port, including this loopback server.
  plugins::http::testing::grant_http(context.command_authority, {"http://*:*"});

  long baseline_kib = -1;
  Json report;
  Builder builder{modules::builtin_plugins()};
  builder.backend(gtk::make_backend());
  builder.plugin(plugins::http_plugin());
  builder.invoke_handler([&](Invocation& call) {
    // Resident memory is read when the page first calls, before any body has been fetched.
    if (call.command == "baseline") baseline_kib = status_kib("VmRSS");
    if (call.command == "report") {
      report = call.args;
      call.app.exit(0);
    }
    // Every command, including each 'ping', is answered with null.
    call.resolver.resolve(nullptr);
    return true;
  });
  auto app = builder.build(std::move(context));
  if (!app) return std::fprintf(stderr, "bench: %s\n", app.error().c_str()), 1;
  auto code = app->run_loop();
  // report stays null if the page never sent 'report'.
  if (!code || report.is_null()) return std::fprintf(stderr, "bench: the page did not report\n"), 1;

  const Figures direct = figures(report["direct"]);
  const Figures native = figures(report["native"]);
  // VmHWM is the process's peak resident memory. The goal allows the body size plus 64 MiB, which
  // is 164 MiB.
  const long peak_kib = status_kib("VmHWM");
  std::printf("body            %zu MiB, %d alternating rounds\n", kBodyBytes >> 20, rounds);
  std::printf("direct fetch    median %.0f ms, worst reply %.1f ms\n", direct.median_ms, direct.worst_reply_ms);
  std::printf("plug-in fetch   median %.0f ms, worst reply %.1f ms\n", native.median_ms, native.worst_reply_ms);
  // A ratio above 1 means the plug-in path was slower.
  std::printf("ratio           %.2f (goal at most 1.50)\n", native.median_ms / direct.median_ms);
  std::printf("peak RSS growth %.0f MiB (goal at most %zu MiB)\n", (peak_kib - baseline_kib) / 1024.0,
              (kBodyBytes >> 20) + 64);
  // Checked after printing, so a short body still shows its figures.
  if (!direct.whole || !native.whole) return std::fprintf(stderr, "bench: a body arrived short\n"), 1;
  return 0;
}
