// Calls through the real bridge: WebKit's message handler in, scripts out.
#include <glib.h>

#include <atomic>

#include "webview/gtk/testing/gui_harness.hpp"
#include "webview/api_scripts.hpp"
#include "webview/runtime.hpp"

namespace webview::gtk::testing {
namespace {

// The parts of an Invocation these tests check, copied out so they outlive the call.
struct Seen {
  std::string command;
  Json args;
  bool local = false;
  std::optional<std::string> remote_url;
  std::string window, webview;
};

Seen seen(const Invocation& call) {
  return {call.command, call.args, call.origin.is_local(), call.origin.remote_url, call.window_label,
          call.webview_label};
}

std::vector<std::string> commands_of(const std::vector<Seen>& calls) {
  std::vector<std::string> names;
  for (const Seen& call : calls) names.push_back(call.command);
  return names;
}

// Builds the same shape as the pages' outcome helper, so a reply compares as one JSON value.
Json outcome(bool ok, Json value) { return {{"ok", ok}, {"value", std::move(value)}}; }

// The calls are awaited one after another, so the handler sees them in order. `tricky` holds a
// closing script tag, the two JavaScript line separators, quotes, a backslash and non-ASCII text,
// all of which must survive embedding in a reply script. tooLarge sends 32 MiB to exceed the
// message limit, and afterwards shows the bridge still answers after that failure.
constexpr std::string_view kCallsPage = R"(<!doctype html><meta charset="utf-8"><script>
const api = window.__WEBVIEW__;
const outcome = (p) => p.then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, value: String(e) }));
(async () => {
  const tricky = '<\/script>\u2028\u2029\'"\\ é 😀';
  const r = {};
  r.share = await outcome(api.invoke('share_available'));
  r.echo = await outcome(api.invoke('echo', { text: tricky }));
  r.echoIntact = r.echo.ok && r.echo.value.text === tricky;
  r.later = await outcome(api.invoke('later'));
  r.unknown = await outcome(api.invoke('no_such_command'));
  r.refused = await outcome(api.invoke('plugin:probe|poke'));
  r.listArgs = await outcome(api.invoke('echo', [1, 2]));
  r.tooLarge = await outcome(api.invoke('echo', { text: 'x'.repeat(32 * 1024 * 1024) }));
  r.afterwards = await outcome(api.invoke('share_available'));
  api.invoke('report', r);
})();
</script>)";

TEST(Bridge, CallsReachTheHandlerAndTheirRepliesSettleThePromise) {
  Harness app(start_page(std::string(kCallsPage)));
  app.context.global_api_scripts = global_api_scripts();
  // poke is registered but granted to no window, so the call must be refused before it runs.
  Plugin probe;
  probe.name = "probe";
  probe.commands.emplace("poke", [](Invocation call) {
    ADD_FAILURE() << "a refused command ran";
    call.resolver.resolve(nullptr);
  });
  app.builder.plugin(std::move(probe));

  std::vector<Seen> calls;
  // Starts true, so the check below fails if the worker never gets to its second resolve.
  std::atomic<bool> second_reply_taken{true};
  app.commands = [&](Invocation& call) {
    calls.push_back(seen(call));
    if (call.command == "share_available") return call.resolver.resolve(true), true;
    if (call.command == "echo") return call.resolver.resolve(call.args), true;
    if (call.command == "later") {
      // Resolves from a runtime worker, not the main thread. The second resolve on the same
      // resolver must report that it was not taken.
      rt::Runtime::shared().spawn([resolver = call.resolver, &second_reply_taken] {
        resolver.resolve("from a worker");
        second_reply_taken = resolver.resolve("twice");
      });
      return true;
    }
    // Declining leaves the framework to answer with its own "not found" error.
    return false;
  };

  ASSERT_EQ(app.run(), 0);
  const Json r = app.report();
  EXPECT_EQ(r["share"], outcome(true, true));
  EXPECT_EQ(r["echoIntact"], true) << r["echo"];
  EXPECT_EQ(r["later"], outcome(true, "from a worker"));
  EXPECT_FALSE(second_reply_taken);
  // no_such_command reaches the handler and is declined there. The refused call, the list
  // arguments and the oversized message are stopped before the handler, as the command list below
  // shows.
  EXPECT_EQ(r["unknown"], outcome(false, "Command no_such_command not found"));
  EXPECT_EQ(r["refused"], outcome(false, "Command plugin:probe|poke not allowed by ACL"));
  EXPECT_EQ(r["listArgs"], outcome(false, "command echo expects its arguments as a JSON object"));
  EXPECT_EQ(r["tooLarge"]["ok"], false);
  EXPECT_TRUE(r["tooLarge"]["value"].get<std::string>().starts_with("Error: the message is too large to send"))
      << r["tooLarge"];
  EXPECT_EQ(r["afterwards"], outcome(true, true));

  // Calls the framework rejects never reach the handler; every call names
  // its window and comes from the app's own origin.
  EXPECT_EQ(commands_of(calls),
            (std::vector<std::string>{"share_available", "echo", "later", "no_such_command", "share_available"}));
  for (const Seen& call : calls) {
    EXPECT_TRUE(call.local) << call.command << " from " << call.remote_url.value_or("?");
    EXPECT_EQ(call.window, "main");
    EXPECT_EQ(call.webview, "main");
  }
}

// No core script here: the page takes every reply itself, so it sees exactly
// what the backend sends back for each raw message.
constexpr std::string_view kRawPage = R"(<!doctype html><script>
const ipc = window.__WEBVIEW_IPC__;
const replies = [];
ipc.resolve = function (id, ok, value) {
  replies.push({ id: id, ok: ok, value: value });
  if (id === 999) ipc.post(JSON.stringify({ cmd: 'report', callback: 1000, args: { replies: replies } }));
};
const deep = '['.repeat(600) + ']'.repeat(600);
[
  'not json', '[]', '{"cmd":"echo"}', '{"cmd":"echo","callback":"7"}', '{"cmd":"echo","callback":-1}',
  '{"cmd":"echo","callback":1.5}', '{"callback":10}', '{"callback":11,"cmd":5}',
  '{"callback":12,"cmd":"echo","args":' + deep + '}',
  '{"callback":13,"cmd":"hold"}', '{"callback":13,"cmd":"echo","args":{"text":"impostor"}}',
  '{"callback":15,"cmd":"echo","args":[1]}', '{"callback":16,"cmd":"release"}'
].forEach((text) => ipc.post(text));
window.webkit.messageHandlers.webview.postMessage({ cmd: 'echo', callback: 14 });
window.webkit.messageHandlers.webview.postMessage('{"cmd":"echo","callback":17,"args":{"forged":true}}');
ipc.post('{"callback":999,"cmd":"echo","args":{"last":true}}');
</script>)";

// A message without a non-negative integer callback gets no reply at all: the unparsable ones,
// "7", -1, 1.5 and the two posted straight to WebKit's handler. One with a callback but no string
// command gets an error. The second message under id 13 arrives while 13 is still held. It must
// neither answer the held call nor run, so 13 gets only release's "genuine".
TEST(Bridge, MalformedMessagesAreDroppedOrAnsweredOnceWithAnError) {
  Harness app(start_page(std::string(kRawPage)));
  std::vector<Seen> calls;
  std::optional<Resolver> held;
  app.commands = [&](Invocation& call) {
    calls.push_back(seen(call));
    if (call.command == "echo") return call.resolver.resolve(call.args), true;
    // Keeps callback 13's resolver, so release can settle it after the duplicate id has come and
    // gone.
    if (call.command == "hold") return held = call.resolver, true;
    if (call.command == "release") {
      if (held) held->resolve("genuine");
      return call.resolver.resolve(nullptr), true;
    }
    return false;
  };

  ASSERT_EQ(app.run(), 0);
  const Json report = app.report();
  ASSERT_TRUE(report.contains("replies")) << report;
  // A map catches a second answer for one id and makes the comparison ignore reply order.
  std::map<std::uint64_t, Json> replies;
  for (const Json& reply : report["replies"]) {
    const auto id = reply["id"].get<std::uint64_t>();
    EXPECT_FALSE(replies.contains(id)) << "answered twice: " << id;
    replies[id] = outcome(reply["ok"].get<bool>(), reply["value"]);
  }
  const std::map<std::uint64_t, Json> expected{
      {10, outcome(false, "the message names no command")},
      {11, outcome(false, "the message names no command")},
      {12, outcome(false, "the message is nested too deeply")},
      {13, outcome(true, "genuine")},
      {15, outcome(false, "command echo expects its arguments as a JSON object")},
      {16, outcome(true, nullptr)},
      {999, outcome(true, {{"last", true}})},
  };
  EXPECT_EQ(replies, expected);
  // Only the held call, its release and the final echo reach the handler. The duplicate 13, list
  // arguments and forged posts never do.
  EXPECT_EQ(commands_of(calls), (std::vector<std::string>{"hold", "release", "echo"}));
}

// Half a surrogate pair, in the arguments or in the command's name, does not
// keep the call from being answered.
constexpr std::string_view kSurrogatePage = R"(<!doctype html><script>
const api = window.__WEBVIEW__;
const outcome = (p) => p.then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, value: String(e) }));
(async () => {
  const r = {};
  r.share = await outcome(api.invoke('share_available', { s: '\ud800' }));
  r.name = await outcome(api.invoke('\ud800share_available'));
  r.echo = await outcome(api.invoke('echo', { high: 'a\ud800b', low: '\udc00', pair: '\ud83d\ude00' }));
  api.invoke('report', r);
})();
</script>)";

// A lone surrogate arrives as U+FFFD in arguments and in the command name, so the renamed command
// is unknown. A complete pair comes back as the same character in UTF-8.
TEST(Bridge, CallsHoldingALoneSurrogateAreAnswered) {
  Harness app(start_page(std::string(kSurrogatePage)));
  app.context.global_api_scripts = global_api_scripts();
  std::vector<Seen> calls;
  app.commands = [&](Invocation& call) {
    calls.push_back(seen(call));
    if (call.command == "share_available") return call.resolver.resolve(true), true;
    if (call.command == "echo") return call.resolver.resolve(call.args), true;
    return false;
  };
  ASSERT_EQ(app.run(), 0);
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  const Json r = app.report();
  EXPECT_EQ(r["share"], outcome(true, true));
  EXPECT_EQ(r["name"], outcome(false, "Command " + fffd + "share_available not found"));
  EXPECT_EQ(r["echo"], outcome(true, {{"high", "a" + fffd + "b"}, {"low", fffd}, {"pair", "\xF0\x9F\x98\x80"}}));
  ASSERT_EQ(calls.size(), 3u);
  // The arguments are checked as the handler got them, so the replacement happens on the way in,
  // not only in the reply.
  EXPECT_EQ(calls[0].args, (Json{{"s", fffd}}));
}

// The first visit leaves a call waiting and reloads; its late reply must not
// settle the call that the new document makes under the same id.
constexpr std::string_view kReloadPage = R"(<!doctype html><script>
const api = window.__WEBVIEW__;
if (window.name !== 'second') {
  window.name = 'second';
  api.invoke('hold');
  api.invoke('reload_me');
} else {
  api.invoke('second_visit').then((first) => api.invoke('report', { first: first }));
}
</script>)";

// window.name survives the reload, so the second document takes the other branch. Its second_visit
// first resolves the resolver held from the first document. If that stale reply were not dropped,
// the page would see "stale" instead of "fresh".
TEST(Bridge, RepliesMeantForAnEarlierDocumentAreDropped) {
  Harness app(start_page(std::string(kReloadPage)));
  app.context.global_api_scripts = global_api_scripts();
  std::optional<Resolver> stale;
  app.commands = [&](Invocation& call) {
    if (call.command == "hold") return stale = call.resolver, true;
    if (call.command == "reload_me") {
      call.resolver.resolve(nullptr);
      EXPECT_TRUE(call.window().reload());
      return true;
    }
    if (call.command == "second_visit") {
      if (stale) stale->resolve("stale");
      // The fresh reply goes through the main loop, queued after the stale resolve was made.
      call.app.post_to_main([resolver = call.resolver] { resolver.resolve("fresh"); });
      return true;
    }
    return false;
  };
  ASSERT_EQ(app.run(), 0);
  EXPECT_EQ(app.report(), (Json{{"first", "fresh"}}));
}

// Ten visits each listen under handler 1, the page script's first number;
// the last one emits once.
constexpr std::string_view kListenersPage = R"(<!doctype html><script>
const api = window.__WEBVIEW__;
const visit = Number(sessionStorage.getItem('visit') || 0) + 1;
sessionStorage.setItem('visit', String(visit));
const seen = [];
api.event.listen('tick', (message) => seen.push(message.payload)).then(async () => {
  if (visit < 10) return location.reload();
  await api.event.emit('tick', visit);
  // Deliveries are queued before the emit's reply; one more round trip for margin.
  await api.event.emit('other', null);
  api.invoke('report', { visit: visit, seen: seen });
}).catch((error) => api.invoke('report', { error: String(error) }));
</script>)";

// Only listen and emit are granted, and only to the window labelled main. sessionStorage counts
// visits across reloads. All ten documents listen under the same handler id, yet seen must be
// exactly {10}: one delivery, to the tenth document alone.
TEST(Bridge, AfterReloadsAnEventReachesOnlyTheCurrentDocument) {
  Harness app(start_page(std::string(kListenersPage)));
  app.context.global_api_scripts = global_api_scripts();
  acl::CommandGrant grant;
  grant.windows = {acl::Pattern::compile("main").value()};
  for (const char* command : {"plugin:event|listen", "plugin:event|emit"})
    app.context.command_authority.allowed_commands[command] = {grant};
  // Ten page loads, so a shorter limit than the default keeps the alarm margin well clear.
  ASSERT_EQ(app.run(std::chrono::seconds(90)), 0);
  EXPECT_EQ(app.report(), (Json{{"visit", 10}, {"seen", {10}}}));
}

// A data: URL with no app files. Calls from it come from a remote origin, whose remote_url is the
// whole escaped URL as loaded.
TEST(Bridge, CallsFromARemotePageCarryItsAddress) {
  const std::string script = "<!doctype html><script>window.__WEBVIEW__.invoke('whoami')</script>";
  char* escaped = g_uri_escape_string(script.c_str(), nullptr, FALSE);
  WindowConfig window;
  window.url = std::string("data:text/html,") + escaped;
  g_free(escaped);
  Harness app({}, window);
  app.context.global_api_scripts = global_api_scripts();
  std::vector<Seen> calls;
  app.commands = [&](Invocation& call) {
    calls.push_back(seen(call));
    // No report command here: the handler ends the loop itself after the one call.
    call.resolver.resolve(nullptr);
    call.app.exit(0);
    return true;
  };
  ASSERT_EQ(app.run(), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, "whoami");
  EXPECT_FALSE(calls[0].local);
  EXPECT_EQ(calls[0].remote_url, window.url);
}

// The page copies __order and readyState as its first act. The iframe's srcdoc script records
// which globals a subframe sees, and the iframe's onload sends the report.
constexpr std::string_view kOrderPage = R"page(<!doctype html><script>
const atStart = { order: window.__order.slice(), state: document.readyState };
function report() { window.__WEBVIEW__.invoke('report', { start: atStart, frame: window.__frame }); }
</script>
<iframe onload="report()" srcdoc="<script>parent.__frame = typeof window.__order + ' ' + typeof window.__WEBVIEW_IPC__</script>"></iframe>)page";

// The global scripts and then the plugin page scripts run in registration order, all before the
// page's own script, while the document is still "loading". The subframe gets neither __order nor
// the transport object.
TEST(Bridge, ScriptsRunAtDocumentStartInOrderInTheTopFrameOnly) {
  Harness app(start_page(std::string(kOrderPage)));
  // Only the core script is kept from the built-in set, so it runs first, ahead of the test's own
  // global scripts.
  const auto core = global_api_scripts().front();
  app.context.global_api_scripts = {core, "window.__order = ['global:' + typeof window.__WEBVIEW__];",
                                    "window.__order.push('global-2');"};
  for (const char* name : {"plugin-a", "plugin-b"}) {
    Plugin plugin;
    plugin.name = name;
    plugin.page_script = std::string("window.__order.push('") + name + "');";
    app.builder.plugin(std::move(plugin));
  }
  ASSERT_EQ(app.run(), 0);
  const Json r = app.report();
  // 'global:object': the transport and the core ran before the first API script.
  EXPECT_EQ(r["start"]["order"], (Json{"global:object", "global-2", "plugin-a", "plugin-b"}));
  EXPECT_EQ(r["start"]["state"], "loading");
  EXPECT_EQ(r["frame"], "undefined undefined");
}

}  // namespace
}  // namespace webview::gtk::testing
