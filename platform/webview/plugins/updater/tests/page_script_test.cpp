/*
 * Checks, in Node, that the updater's page API passes native download events to the callback of
 * the call that supplied onEvent, and to no callback once that call has settled. Events for
 * channel 1 are produced natively, captured as the scripts the window evaluated, and replayed by a
 * scripted bridge inside the page probe.
 */
#include <gtest/gtest.h>

#include "page_events.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/updater.hpp"
#include "webview/testing/page_scripts.hpp"

namespace webview::testing {
namespace {

// The page checks, then downloads and installs with a callback; a stand-in
// bridge answers and, for the download, first runs the event scripts the
// native side produced for channel 1.
constexpr const char* kPageProbe = R"js('use strict';
window.__result = (async function () {
  var ipc = window.__WEBVIEW_IPC__;
  var posted = [];
  ipc.post = function (text) {
    var call = JSON.parse(text);
    posted.push([call.cmd, call.args]);
    setTimeout(function () {
      if (call.cmd === 'plugin:updater|check') {
        ipc.resolve(call.callback, true, { rid: 4, version: '1.5.0', currentVersion: '1.4.1' });
        return;
      }
      if (call.args.onEvent !== undefined) window.__EVENTS__.forEach(function (s) { (0, eval)(s); });
      ipc.resolve(call.callback, true, null);
    }, 0);
  };
  var update = await window.__WEBVIEW__.updater.check();
  var seen = [];
  var result = await update.downloadAndInstall(function (event) { seen.push(event); });
  window.__EVENTS__.forEach(function (s) { (0, eval)(s); });  // after the call settled
  await update.download();
  return { posted: posted, seen: seen, result: result, version: update.version, late: seen.length };
})();
)js";

TEST(UpdaterPageScript, DownloadEventsReachTheCallbackOfTheirCallOnly) {
  Builder builder{modules::builtin_plugins()};
  // The updater plug-in is added so that its page API is among the window's init scripts.
  builder.plugin(plugins::updater_plugin());
  auto app = start_with_api_scripts(builder);

  // Channel 1 matches the onEvent number the page's callback is given, as the expected posted
  // arguments show.
  const plugins::updater::PageEvents events(app->handle(), PageRef{"main", 0}, 1);
  events.started(10);
  events.progress(4);
  events.progress(6);
  events.finished();
  // An empty main-thread task runs after the four events and before the window's evaluated scripts
  // are read.
  app->handle().run_on_main([] {});
  const auto window = app->backend().window("main");
  ASSERT_TRUE(window);

  std::vector<std::string> scripts = window->init_scripts;
  // The captured event scripts become window.__EVENTS__, which the probe's bridge evaluates while
  // download_and_install is pending and then once more after it has settled.
  scripts.push_back("window.__EVENTS__ = " + Json(window->evaluated_scripts).dump() + ";");
  scripts.push_back(kPageProbe);
  const Json seen = run_in_node(scripts);
  EXPECT_EQ(seen["version"], "1.5.0");
  EXPECT_EQ(seen["result"], nullptr);
  // The plain download carries no onEvent, so the bridge replays no events for it.
  EXPECT_EQ(seen["posted"], Json::parse(R"([["plugin:updater|check", {}],
      ["plugin:updater|download_and_install", {"rid": 4, "onEvent": 1}],
      ["plugin:updater|download", {"rid": 4}]])"));
  EXPECT_EQ(seen["seen"], Json::parse(R"([{"event": "Started", "data": {"contentLength": 10}},
      {"event": "Progress", "data": {"chunkLength": 4}}, {"event": "Progress", "data": {"chunkLength": 6}},
      {"event": "Finished"}])"));
  EXPECT_EQ(seen["late"], 4) << "events after the call settled reach no callback";
}

}  // namespace
}  // namespace webview::testing
