// The app's own origin as the page sees it.
#include <condition_variable>
#include <mutex>

#include "webview/gtk/testing/gui_harness.hpp"
#include "webview/api_scripts.hpp"
#include "webview/runtime.hpp"

namespace webview::gtk::testing {
namespace {

// Prepended to page scripts: describe fetches a path and records its status, content type, policy
// header and body, and report sends an object through the 'report' command, whose value the test
// reads back with app.report().
constexpr std::string_view kDescribe = R"(
const describe = async (path) => {
  const r = await fetch(path);
  return { status: r.status, type: r.headers.get('content-type'),
           csp: r.headers.get('content-security-policy'), body: await r.text() };
};
const report = (r) => window.__WEBVIEW__.invoke('report', r);
)";

// A csp of nullptr stands for a missing header, which headers.get returns as JS null.
Json answer(int status, std::string_view type, Json csp, std::string_view body) {
  return {{"status", status}, {"type", type}, {"csp", std::move(csp)}, {"body", body}};
}

TEST(AppScheme, ServesTypesAndPolicyToASecureContext) {
  // A UTF-8 title, an inline script the policy should block, and a same-origin script that 'self'
  // allows.
  const std::string page = "<!doctype html><title>\xC3\xA9t\xC3\xA9</title>"
                           "<script>window.__inline = true;</script><script src=\"/test.js\"></script>";
  const std::string script = std::string(kDescribe) + R"((async () => {
  const r = { inlineBlocked: window.__inline === undefined, secure: window.isSecureContext,
              subtle: typeof crypto.subtle, href: location.href, charset: document.characterSet,
              title: document.title };
  r.css = await describe('/style.css');
  r.page = await describe('/index.html');
  r.spaced = await describe('/data/a%20b.json');
  r.fallback = await describe('/no/such/page');
  report(r);
})().catch((e) => report({ error: String(e) }));)";
  Harness app({{"/index.html", page},
               {"/test.js", script},
               {"/style.css", "body { color: red }"},
               {"/data/a b.json", R"({"spaced": true})"}});
  app.context.global_api_scripts = global_api_scripts();
  // Set after the Harness is built, so the policy header must be applied to every page served from
  // then on.
  app.context.config.app.security.csp = "default-src 'self'";

  ASSERT_EQ(app.run(), 0);
  const Json r = app.report();
  ASSERT_FALSE(r.contains("error")) << r["error"];
  // The policy came as a header, so WebKit enforces it: no inline script ran.
  EXPECT_EQ(r["inlineBlocked"], true);
  EXPECT_EQ(r["secure"], true);
  EXPECT_EQ(r["subtle"], "object");
  EXPECT_EQ(r["href"], "app://localhost/index.html");
  EXPECT_EQ(r["charset"], "UTF-8");
  EXPECT_EQ(r["title"], "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(r["css"], answer(200, "text/css", nullptr, "body { color: red }"));
  // The policy header comes only with HTML responses; the CSS and JSON answers expect none.
  EXPECT_EQ(r["page"], answer(200, "text/html; charset=utf-8", "default-src 'self'", page));
  // The request for a%20b.json is decoded to the asset key "a b.json", which has a real space.
  EXPECT_EQ(r["spaced"], answer(200, "application/json", nullptr, R"({"spaced": true})"));
  // Unknown paths get the start page.
  EXPECT_EQ(r["fallback"], answer(200, "text/html; charset=utf-8", "default-src 'self'", page));
}

TEST(AppScheme, AFailedRequestIsAnsweredWithAnError) {
  // A request for kFailingKey is answered with status 500 and the provider's message, while an
  // unknown path is answered with 404.
  const std::string script = std::string(kDescribe) + R"((async () => {
  report({ missing: await describe('/nothing'), failing: await describe(')" + std::string(kFailingKey) + R"(') });
})().catch((e) => report({ error: String(e) }));)";
  WindowConfig window;
  window.url = "page.html";
  // No "/index.html", so the resolver has nothing to fall back on.
  Harness app({{"/page.html", "<!doctype html><script src=\"/test.js\"></script>"}, {"/test.js", script}}, window);
  app.context.global_api_scripts = global_api_scripts();

  ASSERT_EQ(app.run(), 0);
  const Json r = app.report();
  ASSERT_FALSE(r.contains("error")) << r["error"];
  EXPECT_EQ(r["missing"], answer(404, "text/plain; charset=utf-8", nullptr, "asset not found: /nothing"));
  EXPECT_EQ(r["failing"], answer(500, "text/plain; charset=utf-8", nullptr, "the provider failed"));
}

// `size` bytes that are no simple repeat, and the checksum the pages take
// of them.
std::pair<std::string, std::uint64_t> patterned(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Byte i is (7i + i/4096) mod 256, so each 4 KiB block is shifted: i=1 gives 7, i=4096 gives
    // 28673 mod 256 = 1. The sum matches the pages' loop, whose values stay far below 2^53, so JS
    // numbers compute it exactly.
    bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    sum = (sum * 31 + static_cast<unsigned char>(bytes[i])) % 1000003;
  }
  return {bytes, sum};
}

// The big fetch starts first; the page then pings up to 300 times, 10 ms apart, until a ping comes
// back 'released'.
constexpr std::string_view kBigFilePage = R"(<!doctype html><script>
const api = window.__WEBVIEW__;
const big = fetch('/big.bin').then((r) => r.arrayBuffer());
const pause = () => new Promise((done) => setTimeout(done, 10));
(async () => {
  let pong;
  for (let i = 0; i < 300 && pong !== 'released'; i++) {
    pong = await api.invoke('ping');
    if (pong !== 'released') await pause();
  }
  const bytes = new Uint8Array(await big);
  let sum = 0;
  for (const b of bytes) sum = (sum * 31 + b) % 1000003;
  api.invoke('report', { pong: pong, size: bytes.length, sum: sum });
})();
</script>)";

TEST(AppScheme, ABigFileIsServedWhileTheLoopGoesOn) {
  // 8 << 20 is 8 MiB.
  const auto [big, sum] = patterned(8u << 20);
  Harness app({{"/index.html", std::string(kBigFilePage)}, {"/big.bin", big}});
  app.context.global_api_scripts = global_api_scripts();
  // The asset store holds /big.bin back; the ping handler releases it only once a request for it
  // is waiting, so a 'released' pong shows the loop answered calls while that read was blocked.
  app.assets->hold("/big.bin");
  // While the big file is being served, calls still go through the loop.
  app.commands = [&](Invocation& call) {
    if (call.command != "ping") return false;
    // The comma expression resolves the call and then returns true, which marks 'ping' as handled.
    if (!app.assets->waiting()) return call.resolver.resolve("not yet"), true;
    app.assets->release();
    return call.resolver.resolve("released"), true;
  };

  ASSERT_EQ(app.run(), 0);
  EXPECT_EQ(app.report(), (Json{{"pong", "released"}, {"size", big.size()}, {"sum", sum}}));
  // Asset reads must not have been made on the main thread.
  EXPECT_FALSE(app.assets->asked_on_main_thread());
}

constexpr std::string_view kFilesPage = R"(<!doctype html><script>
const load = async (path) => {
  try {
    const r = await fetch(path);
    const bytes = new Uint8Array(await r.arrayBuffer());
    let sum = 0;
    for (const b of bytes) sum = (sum * 31 + b) % 1000003;
    return { status: r.status, type: r.headers.get('content-type'), size: bytes.length, sum: sum };
  } catch (e) {
    return 'failed';
  }
};
(async () => {
  window.__WEBVIEW__.invoke('report', { whole: await load('/disk.bin'), cut: await load('/cut.bin') });
})();
</script>)";

TEST(AppScheme, AFileIsSentAsReadAndOneCutShortFailsToLoad) {
  const auto [content, sum] = patterned(3u << 20);
  Harness app({{"/index.html", std::string(kFilesPage)}, {"/disk.bin", content}, {"/cut.bin", content}});
  app.context.global_api_scripts = global_api_scripts();
  // /disk.bin is expected to arrive whole as application/octet-stream, while /cut.bin makes the
  // page's fetch throw and report 'failed'.
  app.assets->serve_as_file("/disk.bin");
  app.assets->cut_when_opened("/cut.bin");

  ASSERT_EQ(app.run(), 0);
  EXPECT_EQ(app.report(), (Json{{"whole", {{"status", 200}, {"type", "application/octet-stream"},
                                            {"size", content.size()}, {"sum", sum}}},
                                {"cut", "failed"}}));
}

// Holds every worker of the shared runtime, as open save dialogs do, until
// it goes.
class HeldWorkers {
 public:
  // The worker count is read once; one blocking task is spawned per worker, and each stays parked
  // until released_ is set.
  HeldWorkers() : count_(rt::Runtime::shared().worker_count()) {
    for (std::size_t i = 0; i < count_; ++i)
      rt::Runtime::shared().spawn([this] {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        --held_;
        changed_.notify_all();
      });
  }
  ~HeldWorkers() {
    std::unique_lock lock(mutex_);
    released_ = true;
    changed_.notify_all();
    // Releases every task and waits for all of them to return, so the runtime's workers are free
    // again once this object is gone.
    changed_.wait(lock, [&] { return held_ == 0; });
  }
  // True once all count_ tasks are running at the same time within the limit, meaning every worker
  // is occupied.
  bool all_held(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_ == count_; });
  }

 private:
  const std::size_t count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  bool released_ = false;
};

TEST(AppScheme, PagesAndScriptsLoadWhileEveryRuntimeWorkerIsHeld) {
  HeldWorkers workers;
  ASSERT_TRUE(workers.all_held(std::chrono::seconds(30)));
  // The first page fetches data, stores it in sessionStorage and navigates; the second page
  // reports it. The whole chain must finish with every runtime worker held.
  Harness app({{"/index.html", "<!doctype html><script src=\"/first.js\"></script>"},
               {"/first.js", "fetch('/data.json').then((r) => r.json()).then((d) => { "
                             "sessionStorage.setItem('data', d.value); location.href = '/second.html'; });"},
               {"/data.json", R"({"value": "from the first page"})"},
               {"/second.html", "<!doctype html><script src=\"/second.js\"></script>"},
               {"/second.js", "window.__WEBVIEW__.invoke('report', { data: sessionStorage.getItem('data'), "
                              "path: location.pathname });"}});
  app.context.global_api_scripts = global_api_scripts();
  ASSERT_EQ(app.run(), 0);
  EXPECT_EQ(app.report(), (Json{{"data", "from the first page"}, {"path", "/second.html"}}));
}

}  // namespace
}  // namespace webview::gtk::testing
