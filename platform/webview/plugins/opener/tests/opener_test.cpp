/*
 * Tests the opener plug-in through a headless app, with a FakeLauncher standing in for the
 * desktop. Each test grants commands to the "main" window, invokes them as the page would, and
 * checks both the reply and the launcher calls that follow. The fixture gives open_url and
 * open_path their scopes, plus a global address scope. The cases show which targets reach the
 * launcher, which are refused and with what text, and that no launcher call runs on the main
 * thread.
 */
#include "webview/modules.hpp"
#include "webview/plugins/opener.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "system/testing/temp_dir.hpp"
#include "webview/testing/app.hpp"

namespace webview::plugins {
namespace {

using headless::Call;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records what the plug-in asks of the desktop; each step can be made to fail.
class FakeLauncher final : public Launcher {
 public:
  // Each method records a line naming what it was asked to do. open_path shares fail_open with
  // open_uri, so setting fail_open also makes the reveal fallback fail.
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    return record("open " + uri, fail_open);
  }
  std::expected<void, std::string> show_item(const std::filesystem::path& item) override {
    return record("show " + item.string(), fail_show);
  }
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    return record("path " + path.string(), fail_open);
  }

  // Copies under the lock, because the plug-in calls the launcher from worker threads.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Set by a test between calls; record reads them on each call.
  bool fail_open = false;
  bool fail_show = false;
  // Assigned after the app starts. record asks it whether the calling thread is the app's main
  // thread.
  std::function<bool()> on_main_thread;
  // Once any call runs on the main thread, this stays true for the rest of the test.
  bool ran_on_main = false;

 private:
  std::expected<void, std::string> record(std::string call, bool fail) {
    std::lock_guard lock(mutex_);
    if (on_main_thread && on_main_thread()) ran_on_main = true;
    calls_.push_back(std::move(call));
    if (fail) return std::unexpected(std::string("no handler"));
    return {};
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A grant for the window named "main", optionally tied to a scope id in command_scopes.
acl::CommandGrant main_grant(std::optional<std::uint64_t> scope = std::nullopt) {
  acl::CommandGrant grant;
  grant.scope_id = scope;
  grant.windows.push_back(acl::Pattern::compile("main").value());
  return grant;
}

// Each pattern becomes an object {"url": pattern} in the allow or deny list.
acl::ScopeLists urls(std::initializer_list<const char*> allow, std::initializer_list<const char*> deny = {}) {
  acl::ScopeLists scope;
  for (const char* u : allow) scope.allow.push_back(Json{{"url", u}});
  for (const char* u : deny) scope.deny.push_back(Json{{"url", u}});
  return scope;
}

// The opener as the app grants it: an unscoped grant and one with the
// messaging schemes, over the default addresses as the global scope, plus a
// deny pattern to show that deny wins.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = testing::small_context();
    auto& authority = context.command_authority;
    authority.allowed_commands["plugin:opener|open_url"] = {main_grant(), main_grant(1)};
    authority.allowed_commands["plugin:opener|reveal_item_in_dir"] = {main_grant()};
    authority.allowed_commands["plugin:opener|open_path"] = {main_grant(2)};
    authority.command_scopes[1] = urls({"sms:*", "sgnl:*"}, {"sgnl://blocked/*"});
    acl::ScopeLists shared;
    shared.allow.push_back(Json{{"path", "/srv/shared/*"}});
    shared.deny.push_back(Json{{"path", "/srv/shared/private/*"}});
    authority.command_scopes[2] = std::move(shared);
    authority.global_scopes["opener"] = urls({"mailto:*", "tel:*", "http://*", "https://*"});
    builder.plugin(opener_plugin(launcher));
    app = testing::start(builder, std::move(context));
    // Through the running app, not a handle: a handle in the launcher would
    // keep the app, whose plug-in keeps the launcher, alive for ever.
    launcher->on_main_thread = [running = app.get()] { return running->handle().on_main_thread(); };
  }

  // Blocks until the backend answers. The task records its launcher call before replying, so the
  // call is already recorded when this returns.
  headless::Reply call(const char* command, Json args) {
    return app->backend().invoke_and_wait({std::string("plugin:opener|") + command, std::move(args)});
  }

  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  // Starts from the built-in plug-ins; SetUp adds the opener with the fake launcher.
  Builder builder{modules::builtin_plugins()};
  std::unique_ptr<headless::RunningApp> app;
};

TEST_F(OpenerTest, OpensOnlyWhatAnAllowPatternAdmitsAndNoDenyPatternRefuses) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://example.com:8080/", true},
      {"sgnl://signal.me/#p/+15550100", true},
      {"sms:+15550100", true},
      {"mailto:someone@example.com", true},
      {"tel:+15550100", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/file", false},
      {"slack://open", false},
      {"sgnl://blocked/x", false},
      {"HTTPS://example.com/", false},  // patterns are case-sensitive
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto reply = call("open_url", {{"url", c.url}});
    if (c.opens) {
      EXPECT_TRUE(reply.ok) << c.url << ": " << reply.value;
      EXPECT_EQ(reply.value, Json()) << c.url;
    } else {
      EXPECT_FALSE(reply.ok) << c.url;
      // A refused address is quoted as given, including the empty one.
      EXPECT_EQ(reply.value, Json(std::string("Not allowed to open url ") + c.url));
    }
  }
  // Only the admitted addresses reach the launcher, in call order. The denied, uppercase and
  // unlisted schemes never do.
  EXPECT_THAT(launcher->calls(), ElementsAre("open https://example.com/a?b#c", "open http://example.com:8080/",
                                             "open sgnl://signal.me/#p/+15550100", "open sms:+15550100",
                                             "open mailto:someone@example.com", "open tel:+15550100"));
  EXPECT_FALSE(launcher->ran_on_main);
}

TEST_F(OpenerTest, BadArgumentsAndLauncherFailuresComeBackAsText) {
  launcher->fail_open = true;
  struct Case {
    Json args;
    const char* error;
  } cases[] = {
      {Json::object(), "command plugin:opener|open_url is missing its argument `url`"},
      {{{"url", 5}}, "command plugin:opener|open_url received an invalid argument `url`: expected a string"},
      {{{"url", "https://example.com/"}, {"with", "firefox"}},
       "opening an address with a chosen program is not supported"},
      {{{"url", "https://example.com/"}}, "no handler"},
  };
  // With fail_open set, the last case passes every check, so the launcher's own text comes back as
  // the reply.
  for (const auto& c : cases) {
    auto reply = call("open_url", c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_EQ(reply.value, Json(c.error)) << c.args;
  }
  // A null `with` is the same as none.
  EXPECT_EQ(call("open_url", {{"url", "tel:1"}, {"with", nullptr}}).value, Json("no handler"));
}

TEST_F(OpenerTest, OpensOnlyPathsItsPathScopeAdmits) {
  struct Case {
    const char* path;
    std::string error;  // empty: opened
  } cases[] = {
      {"/srv/shared/report.pdf", ""},
      {"/srv/shared/a/../notes.txt", ""},
      {"/srv/shared/../secret", "Not allowed to open path /srv/shared/../secret"},
      {"/srv/shared/private/key", "Not allowed to open path /srv/shared/private/key"},
      {"/etc/passwd", "Not allowed to open path /etc/passwd"},
      // The opener's address patterns admit no path.
      {"https://example.com/", "path is not absolute: https://example.com/"},
      {"srv/shared/report.pdf", "path is not absolute: srv/shared/report.pdf"},
  };
  // A reply is ok exactly when the case expects no error text.
  for (const auto& c : cases) {
    auto reply = call("open_path", {{"path", c.path}});
    EXPECT_EQ(reply.ok, c.error.empty()) << c.path << ": " << reply.value;
    EXPECT_EQ(reply.value, c.error.empty() ? Json() : Json(c.error)) << c.path;
  }
  EXPECT_EQ(call("open_path", {{"path", "/srv/shared/x"}, {"with", "gedit"}}).value,
            Json("opening a path with a chosen program is not supported"));
  // The launcher receives the normalised "/srv/shared/notes.txt". Refused paths, relative paths
  // and the call with `with` add nothing.
  EXPECT_THAT(launcher->calls(), ElementsAre("path /srv/shared/report.pdf", "path /srv/shared/notes.txt"));
  EXPECT_FALSE(launcher->ran_on_main);
}

// Adds a real file in a temp folder, because reveal checks on disk that the item exists.
class RevealTest : public OpenerTest {
 protected:
  void SetUp() override {
    OpenerTest::SetUp();
    item = folder / "saved.txt";
    std::ofstream(item) << "x";
  }

  sys::testing::TempDir scratch{"opener-test"};
  const std::filesystem::path folder = scratch.path();
  std::filesystem::path item;
};

TEST_F(RevealTest, ShowsTheItemAndOpensItsFolderWhenNoFileManagerAnswers) {
  auto shown = call("reveal_item_in_dir", {{"path", item.string()}});
  EXPECT_TRUE(shown.ok) << shown.value;
  EXPECT_THAT(launcher->calls(), ElementsAre("show " + item.string()));

  launcher->fail_show = true;
  // The "." is normalised away, so the fallback opens the folder itself rather than "folder/.".
  auto opened = call("reveal_item_in_dir", {{"path", (folder / "." / "saved.txt").string()}});
  EXPECT_TRUE(opened.ok) << opened.value;
  // The first call left one show. The second adds a failed show and then the folder open.
  EXPECT_THAT(launcher->calls(),
              ElementsAre("show " + item.string(), "show " + item.string(), "path " + folder.string()));

  launcher->fail_open = true;
  // Both show and open fail, so the reply joins the item with the launcher's text.
  auto failed = call("reveal_item_in_dir", {{"path", item.string()}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, Json("could not reveal " + item.string() + ": no handler"));
  EXPECT_FALSE(launcher->ran_on_main);
}

TEST_F(RevealTest, RefusesPathsThatAreNotThereOrNotAbsolute) {
  const std::string missing = (folder / "gone.txt").string();
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"path", missing}}, "path does not exist: " + missing},
      {{{"path", "saved.txt"}}, "path is not absolute: saved.txt"},
      {Json::object(), "command plugin:opener|reveal_item_in_dir is missing its argument `path`"},
  };
  for (const auto& c : cases) {
    auto reply = call("reveal_item_in_dir", c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_EQ(reply.value, Json(c.error));
  }
  // Every case is refused before the launcher: the missing file on the worker, the other two on
  // the invoking thread.
  EXPECT_THAT(launcher->calls(), IsEmpty());
}

}  // namespace
}  // namespace webview::plugins
