/*
 * Runs the dialog plug-in's init scripts in Node, with the first one swapped for a recording
 * transport, and checks what window.alert and window.confirm post and return.
 */
#include <gtest/gtest.h>

#include "webview/modules.hpp"
#include "webview/plugins/dialog.hpp"
#include "webview/testing/page_scripts.hpp"

namespace webview::testing {
namespace {

// Keeps what the page sends instead of carrying it to a native side.
constexpr const char* kRecordingTransport =
    "window.__posted = []; window.__WEBVIEW_IPC__ = { post: function (m) { window.__posted.push(JSON.parse(m)); } };";

// The page calls alert and confirm; the native side then answers the confirm.
constexpr const char* kPageProbe = R"js('use strict';
window.__result = (async function () {
  var alerted = [window.alert('Saved'), window.alert(), window.alert(42)];
  var asked = window.confirm('Delete?');
  var sent = window.__posted.map(function (m) { return { cmd: m.cmd, args: m.args }; });
  var answerable = asked instanceof Promise;
  window.__WEBVIEW_IPC__.resolve(window.__posted[3].callback, true, false);
  return {
    alerted: alerted.map(function (a) { return typeof a; }), sent: sent, answerable: answerable, answer: await asked
  };
})();
)js";

// alert returns undefined at once, and its argument is sent as a string: none gives "" and 42
// gives "42". confirm returns a Promise, which the probe settles through the fourth posted
// message's callback.
TEST(DialogPageScript, AlertReturnsAtOnceAndConfirmGivesAPromiseOfTheAnswer) {
  Builder builder{modules::builtin_plugins()};
  builder.plugin(plugins::dialog_plugin());
  auto app = start_with_api_scripts(builder);
  auto window = app->backend().window("main");
  ASSERT_TRUE(window);

  std::vector<std::string> scripts = window->init_scripts;
  // This relies on the transport being the first init script; replacing it keeps every post in
  // window.__posted.
  scripts.front() = kRecordingTransport;
  scripts.push_back(kPageProbe);
  const Json seen = run_in_node(scripts);
  EXPECT_EQ(seen["alerted"], Json::array({"undefined", "undefined", "undefined"}));
  EXPECT_EQ(seen["sent"], Json::parse(R"([
    {"cmd": "plugin:dialog|message", "args": {"message": "Saved"}},
    {"cmd": "plugin:dialog|message", "args": {"message": ""}},
    {"cmd": "plugin:dialog|message", "args": {"message": "42"}},
    {"cmd": "plugin:dialog|confirm", "args": {"message": "Delete?"}}
  ])"));
  EXPECT_EQ(seen["answerable"], true);
  EXPECT_EQ(seen["answer"], false);
}

}  // namespace
}  // namespace webview::testing
