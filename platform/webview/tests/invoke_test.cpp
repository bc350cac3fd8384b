/*
 * Tests the invoke path end to end on the headless backend: routing by command name, argument
 * checks, replies given exactly once, and ACL gating of plugin commands along with their scopes.
 * It also covers Builder setup order, page script order, and AppHandle window queries from other
 * threads. RoutingTest builds a Builder with a handler for plain commands and a "sample" plugin
 * whose "scoped" command echoes the scopes it receives. Each test then calls start with the
 * authority it needs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "webview/invoke.hpp"
#include "webview/modules.hpp"
#include "webview/runtime.hpp"
#include "webview/testing/app.hpp"

namespace webview {
namespace {

using headless::Call;
using ::testing::ElementsAre;

// A grant for the window "main" only, optionally tied to an id looked up in
// authority.command_scopes.
acl::CommandGrant main_grant(std::optional<std::uint64_t> scope = std::nullopt) {
  acl::CommandGrant grant;
  grant.scope_id = scope;
  grant.windows.push_back(*acl::Pattern::compile("main"));
  return grant;
}

// An app whose handler answers "echo" at once, "later" from a task, and "mute"
// never (it drops the invocation).
class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    builder.invoke_handler([](Invocation& inv) {
      if (inv.command == "echo") {
        inv.resolver.resolve(inv.args);
        return true;
      }
      if (inv.command == "later") {
        // The invocation is moved into a task, so the reply comes from another thread. "n"
        // defaults to 0.
        rt::Runtime::shared().spawn([inv = std::move(inv)] { inv.resolver.resolve(inv.args.value("n", 0)); });
        return true;
      }
      // Returning true without replying drops the invocation; the router then rejects it, as
      // tested below.
      if (inv.command == "mute") return true;
      if (inv.command == "text") {
        auto name = inv.arg<std::string>("name");
        // arg<std::string> gives either the typed value or an error text naming the argument and
        // the command; the error is sent as the rejection.
        inv.resolver.reply(name ? std::expected<Json, std::string>(*name) : std::unexpected(name.error()));
        return true;
      }
      // false tells the router the command was not handled, and the caller gets "not found".
      return false;
    });
    Plugin plugin;
    plugin.name = "sample";
    plugin.commands["scoped"] = [](Invocation inv) {
      Json seen = Json::array();
      // Collects the allow list of each command scope that reached the call. A missing global
      // scope becomes null.
      for (const auto* scope : inv.scopes.command) seen.push_back(scope->allow);
      inv.resolver.resolve({{"command", seen}, {"global", inv.scopes.global ? Json(inv.scopes.global->allow) : Json()}});
    };
    builder.plugin(std::move(plugin));
  }

  headless::HeadlessBackend& backend() { return app->backend(); }

  void start(acl::CommandAuthority authority = {}) {
    auto context = testing::small_context();
    context.command_authority = std::move(authority);
    app = testing::start(builder, std::move(context));
  }

  Builder builder{modules::builtin_plugins()};
  std::unique_ptr<headless::RunningApp> app;
};

TEST_F(RoutingTest, UnknownAndNearMissNamesAreRejectedWithTheirOwnName) {
  start();
  // Names match exactly and case-sensitively: a space, a case change, a prefix, an extension and
  // the empty name are all unknown. The error quotes the name as sent.
  for (const std::string name : {"nothing", "Echo", "echo ", "echoo", "ech", ""}) {
    auto reply = backend().invoke_and_wait({name});
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.value, Json("Command " + name + " not found"));
  }
}

TEST_F(RoutingTest, HandlerRepliesWithTheValue) {
  start();
  auto reply = backend().invoke_and_wait({"echo", {{"a", 1}}});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, (Json{{"a", 1}}));
}

TEST_F(RoutingTest, ArgumentsMustBeAnObjectAndNullMeansNone) {
  start();
  // An array is refused, while null counts as no arguments, so "echo" answers an empty object.
  auto bad = backend().invoke_and_wait({"echo", Json::array({1})});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, Json("command echo expects its arguments as a JSON object"));
  auto none = backend().invoke_and_wait({"echo", Json()});
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.value, Json::object());
}

TEST_F(RoutingTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
  start();
  auto missing = backend().invoke_and_wait({"text"});
  EXPECT_EQ(missing.value, Json("command text is missing its argument `name`"));
  auto wrong = backend().invoke_and_wait({"text", {{"name", 3}}});
  EXPECT_EQ(wrong.value, Json("command text received an invalid argument `name`: expected a string"));
  auto right = backend().invoke_and_wait({"text", {{"name", "x"}}});
  EXPECT_TRUE(right.ok);
}

TEST_F(RoutingTest, ADroppedInvocationIsRejectedNotLeftHanging) {
  start();
  auto reply = backend().invoke_and_wait({"mute"});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json("Command mute stopped without a reply"));
}

TEST_F(RoutingTest, ManyConcurrentTaskRepliesEachArriveOnce) {
  start();
  std::vector<std::future<headless::Reply>> replies;
  // 200 replies come from tasks on the shared runtime. Each future holding its own i shows every
  // reply reached its own call.
  for (int i = 0; i < 200; ++i) replies.push_back(backend().invoke({"later", {{"n", i}}}));
  for (int i = 0; i < 200; ++i) {
    auto reply = replies[i].get();  // a second reply would break the promise
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, Json(i));
  }
}

TEST_F(RoutingTest, EveryPluginCommandIsRefusedWithoutAGrant) {
  start();
  // A registered plugin command is still refused without a grant.
  auto reply = backend().invoke_and_wait({"plugin:sample|scoped"});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json("Command plugin:sample|scoped not allowed by ACL"));
}

TEST_F(RoutingTest, GrantedCommandsGetTheirScopesAndOnlyFromTheGrantedPlace) {
  acl::CommandAuthority authority;
  // Two grants for "main": one with no scope and one with scope 7. Grants for a command the plugin
  // lacks and for a plugin that does not exist test the not-found path.
  authority.allowed_commands["plugin:sample|scoped"] = {main_grant(), main_grant(7)};
  authority.allowed_commands["plugin:sample|absent"] = {main_grant()};
  authority.allowed_commands["plugin:nobody|here"] = {main_grant()};
  authority.command_scopes[7] = {{Json{{"url", "a:*"}}}, {}};
  authority.global_scopes["sample"] = {{Json{{"url", "g:*"}}}, {}};
  start(std::move(authority));

  auto ok = backend().invoke_and_wait({"plugin:sample|scoped"});
  ASSERT_TRUE(ok.ok) << ok.value;
  // The command list holds only scope 7's allow list; the unscoped grant adds nothing. The
  // plugin's global scope arrives separately.
  EXPECT_EQ(ok.value["command"], Json::array({Json::array({{{"url", "a:*"}}})}));
  EXPECT_EQ(ok.value["global"], Json::array({{{"url", "g:*"}}}));

  struct Case {
    Call call;
    std::string text;
  } cases[] = {
      {{"plugin:sample|scoped", {}, "other", "other"}, "Command plugin:sample|scoped not allowed by ACL"},
      {{"plugin:sample|scoped", {}, "Main", "Main"}, "Command plugin:sample|scoped not allowed by ACL"},
      {{"plugin:sample|scoped", {}, "main", "main", Origin::remote("https://evil.example/")},
       "Command plugin:sample|scoped not allowed by ACL"},
      {{"plugin:sample|absent"}, "Command plugin:sample|absent not found"},
      {{"plugin:nobody|here"}, "Command plugin:nobody|here not found"},
  };
  for (auto& c : cases) {
    auto reply = backend().invoke_and_wait(c.call);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.text));
  }
}

TEST(Resolver, RepliesExactlyOnceAcrossCopies) {
  std::atomic<int> sent{0};
  Resolver first("x", [&](bool, Json) { ++sent; });
  Resolver copy = first;
  // Copies share one answered state. Only the first reply goes out; any later resolve or reject on
  // any copy returns false, and the callback runs once.
  EXPECT_TRUE(copy.resolve(1));
  EXPECT_FALSE(first.reject("late"));
  EXPECT_FALSE(copy.resolve(2));
  EXPECT_TRUE(first.answered());
  EXPECT_EQ(sent.load(), 1);
}

TEST(Builder, PageScriptsComeInOrderAndHooksRunOnTheMainThread) {
  Builder builder{modules::builtin_plugins()};
  std::vector<std::string> order;
  for (const char* name : {"one", "two"}) {
    Plugin plugin;
    plugin.name = name;
    plugin.page_script = std::string("// ") + name;
    plugin.setup = [&order, name](AppHandle app) -> std::expected<void, std::string> {
      order.push_back(std::string(name) + (app.on_main_thread() ? "@main" : "@other"));
      return {};
    };
    builder.plugin(std::move(plugin));
  }
  builder.setup([&order](AppHandle app) -> std::expected<void, std::string> {
    order.push_back(app.on_main_thread() ? "hook@main" : "hook@other");
    return {};
  });
  auto context = testing::small_context();
  context.global_api_scripts = {"// core", "// api"};
  auto app = testing::start(builder, std::move(context));
  // Plugin setups run in registration order and then the app hook, all on the main thread.
  EXPECT_THAT(order, ElementsAre("one@main", "two@main", "hook@main"));
  auto window = app->backend().window("main");
  ASSERT_TRUE(window);
  // Five init scripts: the global API scripts start at index 1, followed by the plugins' page
  // scripts in registration order. Index 0 is not checked here.
  ASSERT_EQ(window->init_scripts.size(), 5u);
  EXPECT_EQ(window->init_scripts[1], "// core");
  EXPECT_EQ(window->init_scripts[2], "// api");
  EXPECT_EQ(window->init_scripts[3], "// one");
  EXPECT_EQ(window->init_scripts[4], "// two");
}

TEST(Builder, FailuresComeBackAsErrors) {
  Builder failing_plugin{modules::builtin_plugins()};
  Plugin plugin;
  plugin.name = "broken";
  plugin.setup = [](AppHandle) -> std::expected<void, std::string> { return std::unexpected(std::string("no")); };
  failing_plugin.plugin(std::move(plugin)).backend(std::make_shared<headless::HeadlessBackend>());
  auto built = failing_plugin.build(testing::small_context());
  ASSERT_FALSE(built);
  // A plugin's setup error is prefixed with the plugin's name; the app hook's error is passed
  // through unchanged.
  EXPECT_EQ(built.error(), "plugin broken failed to set up: no");

  Builder failing_hook{modules::builtin_plugins()};
  failing_hook.setup([](AppHandle) -> std::expected<void, std::string> { return std::unexpected(std::string("hook")); })
      .backend(std::make_shared<headless::HeadlessBackend>());
  auto hooked = failing_hook.build(testing::small_context());
  ASSERT_FALSE(hooked);
  EXPECT_EQ(hooked.error(), "hook");
}

TEST(AppHandle, WindowQueriesFromOtherThreadsAreAnsweredByTheLoop) {
  Builder builder{modules::builtin_plugins()};
  auto app = testing::start(builder, testing::small_context());
  auto handle = app->handle();
  // The latch holds the test until all eight tasks have asked, so the count is final.
  std::latch done(8);
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i) {
    rt::Runtime::shared().spawn([&] {
      auto window = handle.get_window("main");
      // Each task queries from a runtime thread; the loop answers, so all eight succeed.
      if (window && window->outer_size() && window->native_handle()) ++answered;
      done.count_down();
    });
  }
  done.wait();
  EXPECT_EQ(answered.load(), 8);
  EXPECT_FALSE(handle.get_window("other"));
  app->backend().close_window("main");
  // After the window closes, a Window built from the app state for "main" can no longer give a
  // native handle.
  EXPECT_FALSE(Window(handle.state(), "main").native_handle());
}

}  // namespace
}  // namespace webview
