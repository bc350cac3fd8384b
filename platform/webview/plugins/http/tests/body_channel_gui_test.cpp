// Bodies through the real bridge and the body channel: a real window and web
// view under Xvfb, page code calling window.__WEBVIEW__.http.fetch against a
// loopback server.
#include <gtest/gtest.h>

#include "webview/gtk/testing/gui_harness.hpp"
#include "webview/plugins/http/testing/grants.hpp"
#include "system/testing/loopback_server.hpp"
#include "webview/api_scripts.hpp"
#include "webview/plugins/http.hpp"

namespace webview::plugins {
namespace {

using gtk::testing::Harness;
using sys::testing::LoopbackServer;
using sys::testing::ReceivedRequest;

// Bytes whose every 64 KiB differ, so lost, doubled or swapped pieces show.
std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + (i >> 16)) & 0xff);
  return out;
}

constexpr std::size_t kDownloadBytes = std::size_t{48} << 20;
constexpr std::size_t kUploadBytes = 50'000'000;

// The page checks the same pattern; `prober` is a page of another origin
// that looks for the way bodies come in.
std::string app_page(const std::string& server) {
  return R"(<!doctype html><meta charset="utf-8"><script>
const api = window.__WEBVIEW__;
const server = ')" + server + R"(';
const matches = (bytes) => {
  for (let i = 0; i < bytes.length; i++) if (bytes[i] !== ((i * 131 + Math.floor(i / 65536)) & 0xff)) return i;
  return -1;
};
(async () => {
  const r = {};
  const down = await api.http.fetch(server + '/pattern');
  const bytes = new Uint8Array(await down.arrayBuffer());
  r.download = { status: down.status, type: down.headers.get('content-type'), length: bytes.length, mismatch: matches(bytes) };

  const up = new Uint8Array()" + std::to_string(kUploadBytes) + R"();
  for (let i = 0; i < up.length; i++) up[i] = (i * 131 + Math.floor(i / 65536)) & 0xff;
  const echo = await api.http.fetch(server + '/length', { method: 'POST', body: up, headers: { 'Content-Type': 'application/x-test' } });
  r.upload = await echo.text();

  const empty = await api.http.fetch(server + '/empty');
  r.empty = (await empty.arrayBuffer()).byteLength;

  // The way bodies come in is the HTTP script's alone: page code and frames
  // of other origins do not see it, and the channel gives nothing by GET.
  r.pageSees = typeof window.__WEBVIEW_TAKE_BODY__;
  const frame = document.createElement('iframe');
  const probed = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
  frame.src = server + '/prober';
  document.body.appendChild(frame);
  r.probe = await probed;
  r.get = await fetch('app-body://localhost/anything').then((res) => res.status, (e) => String(e));
  api.invoke('report', r);
})();
</script><body></body>)";
}

constexpr std::string_view kProber = R"(<!doctype html><script>
parent.postMessage(typeof window.__WEBVIEW_TAKE_BODY__, '*');
</script>)";

TEST(BodyChannel, LargeBodiesReachPageCodeAndGoOutAsBytes) {
  const std::string expected = pattern(kDownloadBytes);
  LoopbackServer server{[&](const ReceivedRequest& request, const std::function<bool(std::string_view)>& send) {
    const auto reply = [&](std::string_view type, std::string_view body) {
      send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
      send(body);
    };
    if (request.target == "/pattern") return reply("application/octet-stream", expected);
    if (request.target == "/prober") return reply("text/html", kProber);
    if (request.target == "/empty") return reply("application/octet-stream", "");
    // /length: what arrived, and whether it is the pattern.
    const bool same = request.body == pattern(request.body.size());
    reply("text/plain", std::to_string(request.body.size()) + (same ? " pattern" : " other"));
  }};

  Harness app(gtk::testing::start_page(app_page("http://127.0.0.1:" + std::to_string(server.port()))));
  app.context.global_api_scripts = global_api_scripts();
  http::testing::grant_http(app.context.command_authority, {"http://*:*"});
  app.builder.plugin(http_plugin());

  ASSERT_EQ(app.run(std::chrono::seconds(240)), 0);
  const Json r = app.report();
  EXPECT_EQ(r["download"]["status"], 200);
  EXPECT_EQ(r["download"]["type"], "application/octet-stream");
  EXPECT_EQ(r["download"]["length"], kDownloadBytes);
  EXPECT_EQ(r["download"]["mismatch"], -1);
  EXPECT_EQ(r["upload"], std::to_string(kUploadBytes) + " pattern");
  const auto uploads = server.requests();
  ASSERT_GE(uploads.size(), 2u);
  ASSERT_NE(uploads[1].header("content-type"), nullptr);
  EXPECT_EQ(*uploads[1].header("content-type"), "application/x-test");

  EXPECT_EQ(r["empty"], 0);
  EXPECT_EQ(r["pageSees"], "undefined");
  EXPECT_EQ(r["probe"], "undefined");
  EXPECT_EQ(r["get"], 405);
}

}  // namespace
}  // namespace webview::plugins
