/*
 * Runs the OS plugin's page scripts in Node to check what a page sees. The first test builds an
 * app with the built-in plugins and the os plugin, takes the main window's init scripts, and
 * appends a probe that runs as the page's first script. It compares the facts object and every API
 * answer with read_os_facts, and expects replacing, changing, extending, deleting or redefining
 * that object to throw TypeError. The second test feeds os_page_script texts with quotes, a
 * closing script tag, a backslash, a line separator, a newline and template syntax, and expects
 * them back unchanged.
 */
#include <gtest/gtest.h>

#include "os_facts.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/os.hpp"
#include "webview/testing/page_scripts.hpp"

namespace webview::testing {
namespace {

// The page's own first script: what it finds, and whether it can change it.
constexpr const char* kPageProbe = R"js('use strict';
window.__result = (async function () {
  function refused(change) {
    try { change(); return false; } catch (error) { return error instanceof TypeError; }
  }
  var os = window.__WEBVIEW__.os;
  return {
    facts: JSON.parse(JSON.stringify(window.__WEBVIEW_OS__)),
    refused: [
      refused(function () { window.__WEBVIEW_OS__ = {}; }),
      refused(function () { window.__WEBVIEW_OS__.platform = 'other'; }),
      refused(function () { window.__WEBVIEW_OS__.extra = 1; }),
      refused(function () { delete window.__WEBVIEW_OS__; }),
      refused(function () { Object.defineProperty(window, '__WEBVIEW_OS__', { value: {} }); })
    ],
    after: window.__WEBVIEW_OS__.platform,
    api: {
      platform: os.platform(), arch: os.arch(), version: os.version(), family: os.family(), type: os.type(),
      eol: os.eol(), exeExtension: os.exeExtension(), locale: await os.locale(), hostname: await os.hostname()
    }
  };
})();
)js";

TEST(OsPageScript, FactsArePresentAndReadOnlyBeforeThePageRunsAndTheApiReadsThem) {
  Builder builder{modules::builtin_plugins()};
  builder.plugin(plugins::os_plugin());
  auto app = start_with_api_scripts(builder);
  auto window = app->backend().window("main");
  ASSERT_TRUE(window);

  // The window's scripts are copied so the probe runs after all of them, as the page's own code
  // would.
  std::vector<std::string> scripts = window->init_scripts;
  scripts.push_back(kPageProbe);
  const Json seen = run_in_node(scripts);
  const Json facts = plugins::os::read_os_facts();
  EXPECT_EQ(seen["facts"], facts);
  // One entry per attempted change in the probe, in the same order; each must have thrown
  // TypeError.
  EXPECT_EQ(seen["refused"], Json::array({true, true, true, true, true}));
  EXPECT_EQ(seen["after"], facts["platform"]);
  EXPECT_EQ(seen["api"], facts);
}

TEST(OsPageScript, HostileTextsArriveAsData) {
  const Json facts{{"hostname", "a\"b'c</script>\\\xe2\x80\xa8\n`${x}`"},
                   {"locale", nullptr},
                   {"version", "6.1\xff"}};
  const Json seen = run_in_node({plugins::os::os_page_script(facts),
                                 "window.__result = window.__WEBVIEW_OS__;"});
  Json expected = facts;
  // "\xff" on its own is not valid UTF-8, so the page receives the replacement character, whose
  // UTF-8 bytes are EF BF BD.
  expected["version"] = "6.1\xef\xbf\xbd";  // the stray byte becomes U+FFFD
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace webview::testing
