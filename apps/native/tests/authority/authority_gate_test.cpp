// The generated table in front of a running app with the real plug-ins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "config/authority/command_authority.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/http.hpp"
#include "webview/plugins/opener.hpp"
#include "webview/plugins/os.hpp"
#include "webview/plugins/sharekit.hpp"
#include "webview/testing/app.hpp"

namespace tessavondri {
namespace {

using ::testing::ElementsAre;
using webview::Json;
using webview::headless::Call;

// Stands in for the opener plug-in's launcher: it records each URI it is asked to open and opens
// nothing. The mutex guards opened_ so open_uri and opened() can run on different threads.
class RecordingLauncher final : public webview::plugins::Launcher {
 public:
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(uri);
    return {};
  }
  // Reveal and open-path requests succeed with no effect and no record.
  std::expected<void, std::string> show_item(const std::filesystem::path&) override { return {}; }
  std::expected<void, std::string> open_path(const std::filesystem::path&) override { return {}; }
  // Returns a copy taken under the lock.
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// The commands the test's own invoke handler answers; the tests expect them to bypass the table
// entirely.
constexpr const char* kOwnCommands[] = {"save_text_file",
                                        "share_available",
                                        "is_external_hosting_enabled",
                                        "windows_passkey_capabilities",
                                        "windows_passkey_register",
                                        "windows_passkey_authenticate"};

// Registered as start-up does, without the application updater; the own
// commands answer with their name.
class AuthorityGate : public ::testing::Test {
 protected:
  // A window labelled "second" is added so calls can come from a real window other than main. The
  // table under test is installed through context.command_authority before start.
  void SetUp() override {
    auto context = webview::testing::small_context();
    webview::WindowConfig second;
    second.label = "second";
    context.config.app.windows.push_back(second);
    context.command_authority = build_command_authority();
    for (auto& plugin : webview::modules::builtin_plugins()) builder.plugin(std::move(plugin));
    builder.plugin(webview::plugins::http_plugin());
    builder.plugin(webview::plugins::opener_plugin(launcher));
    builder.plugin(webview::plugins::os_plugin());
    builder.plugin(webview::plugins::sharekit_plugin());
    // Answers each of kOwnCommands with its own name and returns false for every other command.
    builder.invoke_handler([](webview::Invocation& inv) {
      for (const char* own : kOwnCommands) {
        if (inv.command != own) continue;
        inv.resolver.resolve(own);
        return true;
      }
      return false;
    });
    app = webview::testing::start(builder, std::move(context));
  }

  // Sends one call through the headless backend and blocks for its reply.
  webview::headless::Reply call(Call c) { return app->backend().invoke_and_wait(std::move(c)); }

  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  webview::Builder builder;
  std::unique_ptr<webview::headless::RunningApp> app;
};

// Each call carries url, path and title arguments, so the expected reply is the ACL refusal for
// the command name and not an argument error.
TEST_F(AuthorityGate, CommandsOutsideTheTableAreRefusedByName) {
  for (const char* name : {"plugin:os|platform", "plugin:opener|open_path", "plugin:sharekit|share_file",
                           "plugin:window|set_title", "plugin:webview|print"}) {
    auto reply = call({name, {{"url", "https://example.com/"}, {"path", "/tmp"}, {"title", "x"}}});
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.value, Json(std::string("Command ") + name + " not allowed by ACL"));
  }
}

// "Main" differs from the granted "main" only in case, and the two remote-origin calls come from
// the main window, so each entry misses a grant in a different way.
TEST_F(AuthorityGate, OtherWindowsAndRemotePagesGetNothing) {
  const Call denied[] = {
      {"plugin:app|version", {}, "second", "second"},
      {"plugin:app|version", {}, "Main", "Main"},
      {"plugin:app|version", {}, "main", "main", webview::Origin::remote("https://evil.example/")},
      {"plugin:opener|open_url",
       {{"url", "https://example.com/"}},
       "main",
       "main",
       webview::Origin::remote("https://example.com/")},
  };
  for (const Call& c : denied) {
    auto reply = call(c);
    EXPECT_FALSE(reply.ok) << c.command << " from " << c.window;
    EXPECT_EQ(reply.value, Json("Command " + c.command + " not allowed by ACL"));
  }
  // Shows that the refused open_url never reached the launcher; the final call, with Call's
  // defaults, shows the same version command passes.
  EXPECT_TRUE(launcher->opened().empty());
  auto allowed = call({"plugin:app|version"});
  EXPECT_TRUE(allowed.ok) << allowed.value;
}

// Own commands resolve with their name even from the second window and from a remote page, the two
// contexts refused above.
TEST_F(AuthorityGate, OwnCommandsAreNeverLookedUp) {
  for (const char* own : kOwnCommands) {
    for (const Call& c : {Call{own, {}, "second", "second"},
                          Call{own, {}, "main", "main", webview::Origin::remote("https://elsewhere.example/")}}) {
      auto reply = call(c);
      EXPECT_TRUE(reply.ok) << own << " from " << c.window << ": " << reply.value;
      EXPECT_EQ(reply.value, Json(own));
    }
  }
}

// These commands are in the table but no registered plug-in serves them, so the reply is "not
// found" and not an ACL refusal.
TEST_F(AuthorityGate, GrantedCommandsNoPluginProvidesAreNotFound) {
  for (const char* name : {"plugin:updater|check", "plugin:menu|new", "plugin:tray|new"}) {
    auto reply = call({name});
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.value, Json(std::string("Command ") + name + " not found"));
  }
}

// https and mailto pass through the opener's global scope, and sgnl and claude-cli through scope 1
// of the open_url grant; file and ftp match neither.
TEST_F(AuthorityGate, OpenUrlAdmitsTheDefaultAndMessagingSchemesOnly) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://tessavondri.example/help", true},
      {"sgnl://signal.me/#p/+15550100", true},
      {"mailto:help@example.com", true},
      {"claude-cli://open", true},
      {"file:///etc/passwd", false},
      {"ftp://files.example.com/a", false},
  };
  for (const auto& c : cases) {
    auto reply = call({"plugin:opener|open_url", {{"url", c.url}}});
    EXPECT_EQ(reply.ok, c.opens) << c.url << ": " << reply.value;
    if (!c.opens) {
      EXPECT_EQ(reply.value, Json(std::string("Not allowed to open url ") + c.url));
    }
  }
  // Only the admitted URLs reach the launcher, in the order they were called.
  EXPECT_THAT(launcher->opened(), ElementsAre("https://tessavondri.example/help", "sgnl://signal.me/#p/+15550100",
                                              "mailto:help@example.com", "claude-cli://open"));
}

// Each accepted fetch returns a request id, which is cancelled at once and so also tests
// fetch_cancel's grant. ftp matches none of the http patterns and is refused with the scope
// message.
TEST_F(AuthorityGate, FetchSeesTheHttpScopeOfTheTable) {
  for (const char* url : {"https://api.example.com/api/v1/x", "http://127.0.0.1:8080/", "https://example.com:8443/"}) {
    auto rid = call({"plugin:http|fetch", {{"clientConfig", {{"url", url}}}}});
    ASSERT_TRUE(rid.ok) << url << ": " << rid.value;
    EXPECT_TRUE(call({"plugin:http|fetch_cancel", {{"rid", rid.value}}}).ok);
  }
  auto refused = call({"plugin:http|fetch", {{"clientConfig", {{"url", "ftp://example.com/"}}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, Json("url not allowed on the configured scope: ftp://example.com/"));
}

}  // namespace
}  // namespace tessavondri
