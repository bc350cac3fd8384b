/*
 * Runs the built-in modules inside a headless app and checks what pages get back from them. SetUp
 * configures a "main" window and a 300 by 200 "second" window, gives "second" a scale factor of 2
 * and a monitor named "wide", and grants every built-in command to both windows. `call` sends an
 * invocation as if it came from a window's page and waits for the reply. The event tests read the
 * scripts that each window was sent. `scripts` and `reload` first run an empty main-thread task,
 * so that work queued earlier has finished. Answers and error texts are compared exactly.
 */
#include "webview/modules.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "webview/bundle_type.hpp"
#include "webview/testing/app.hpp"

namespace webview::modules {
namespace {

using headless::Call;

// Grants every command of the built-in plug-ins to "main" and "second".
acl::CommandAuthority grant_all(const std::vector<Plugin>& plugins) {
  // Keys take the form "plugin:<name>|<command>". Each key gets a single grant naming both
  // windows.
  acl::CommandAuthority authority;
  for (const Plugin& plugin : plugins) {
    for (const auto& [command, handler] : plugin.commands) {
      acl::CommandGrant grant;
      grant.windows = {acl::Pattern::compile("main").value(), acl::Pattern::compile("second").value()};
      authority.allowed_commands["plugin:" + plugin.name + "|" + command] = {grant};
    }
  }
  return authority;
}

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = testing::small_context();
    context.config.identifier = "com.example.sample";
    context.product_info.name = "Sample";
    context.product_info.version = SemVer::parse("2.3.4-beta.1").value();
    WindowConfig second;
    second.label = "second";
    second.width = 300;
    second.height = 200;
    context.config.app.windows.push_back(second);
    // The builder registers the built-in plug-ins itself.
    context.command_authority = grant_all(builtin_plugins());
    auto backend = std::make_shared<headless::HeadlessBackend>();
    headless::WindowScript scaled;
    scaled.scale_factor = 2.0;
    // The monitor sits left of the origin, and its work area is 40 pixels shorter than its bounds.
    // The current_monitor case reads back these exact values.
    scaled.monitor = Monitor{"wide", {{-1920, 0}, {1920, 1080}}, {{-1920, 0}, {1920, 1040}}, 2.0};
    backend->set_window_script("second", scaled);
    // `builder` already holds the built-in plug-ins from its member initializer, which runs before
    // SetUp.
    app = testing::start(builder, std::move(context), backend);
  }

  headless::Reply call(std::string command, Json args = Json::object(), std::string window = "main") {
    // The label is passed twice, so the call comes from the window and from its web view alike.
    return app->backend().invoke_and_wait({std::move(command), std::move(args), window, window});
  }

  // What the window's pages were sent, once the work queued so far has run.
  std::vector<std::string> scripts(const char* window) {
    // Delivery happens on the main thread. Running an empty task there first lets earlier
    // deliveries finish before the scripts are read.
    app->handle().run_on_main([] {});
    return app->backend().window(window)->evaluated_scripts;
  }

  void reload(const char* window) {
    ASSERT_TRUE(app->handle().get_window(window)->reload());
    app->handle().run_on_main([] {});  // the new document has committed
  }

  Builder builder{modules::builtin_plugins()};
  std::unique_ptr<headless::RunningApp> app;
};

TEST(BuiltinPlugins, EachCarriesItsModuleManifest) {
  for (const Plugin& plugin : builtin_plugins()) {
    ASSERT_NE(plugin.manifest, nullptr) << plugin.name;
    // For example, the "path" plug-in must carry the "core:path" manifest.
    EXPECT_EQ(plugin.manifest->name, "core:" + plugin.name);
  }
}

TEST_F(ModulesTest, AppReportsThePackageAndTheInstallerKind) {
  struct Case {
    const char* command;
    Json value;
  } cases[] = {
      {"plugin:app|version", "2.3.4-beta.1"},          {"plugin:app|name", "Sample"},
      {"plugin:app|identifier", "com.example.sample"}, {"plugin:app|bundle_type", std::string(webview::bundle_type())},
      {"plugin:app|toolkit_version", "1.0.0"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.command);
    EXPECT_TRUE(reply.ok) << c.command << ": " << reply.value;
    EXPECT_EQ(reply.value, c.value) << c.command;
  }
}

TEST_F(ModulesTest, PathOperationsAreLexical) {
  struct Case {
    const char* command;
    Json args;
    bool ok;
    Json value;
  } cases[] = {
      {"basename", {{"path", "/a/b/report.txt"}}, true, "report.txt"},
      {"basename", {{"path", "/a/b/report.txt"}, {"ext", ".txt"}}, true, "report"},
      {"basename", {{"path", "/a/b/.txt"}, {"ext", ".txt"}}, true, ".txt"},
      {"basename", {{"path", "a/b/"}}, true, "b"},
      {"basename", {{"path", "/"}}, false, "path has no file name: /"},
      {"dirname", {{"path", "/a/b/c.txt"}}, true, "/a/b"},
      {"dirname", {{"path", "a/b/"}}, true, "a"},
      {"dirname", {{"path", "/"}}, false, "path has no parent: /"},
      {"dirname", {{"path", "c.txt"}}, false, "path has no parent: c.txt"},
      {"extname", {{"path", "/a/archive.tar.gz"}}, true, "gz"},
      {"extname", {{"path", "/a.d/README"}}, false, "path has no extension: /a.d/README"},
      {"is_absolute", {{"path", "/a"}}, true, true},
      {"is_absolute", {{"path", "a/b"}}, true, false},
      {"join", {{"paths", {"a", "b/../c", "d.txt"}}}, true, "a/c/d.txt"},
      {"join", {{"paths", {"a", "/abs", "x"}}}, true, "/abs/x"},
      {"join", {{"paths", Json::array()}}, true, "."},
      {"join",
       {{"paths", {"a", 3}}},
       false,
       "command plugin:path|join received an invalid argument `paths`: expected a list of strings"},
      {"normalize", {{"path", "/a/./b/../c//d"}}, true, "/a/c/d"},
      {"normalize", {{"path", "a/.."}}, true, "."},
      {"resolve", {{"paths", {"/srv", "x", "../y"}}}, true, "/srv/y"},
      {"resolve", {{"paths", {"rel"}}}, true, (std::filesystem::current_path() / "rel").string()},
      {"basename", Json::object(), false, "command plugin:path|basename is missing its argument `path`"},
  };
  for (const auto& c : cases) {
    auto reply = call(std::string("plugin:path|") + c.command, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.command << " " << c.args << ": " << reply.value;
    EXPECT_EQ(reply.value, c.value) << c.command << " " << c.args;
  }
}

TEST_F(ModulesTest, ResolveDirectoryStartsFromTheAppsFolders) {
  const auto handle = app->handle();
  auto data = call("plugin:path|resolve_directory", {{"directory", "AppData"}, {"path", "cache/x.json"}});
  ASSERT_TRUE(data.ok) << data.value;
  EXPECT_EQ(data.value, (handle.app_data_dir().value() / "cache/x.json").string());
  // The app data folder is derived from the configured identifier.
  EXPECT_THAT(data.value.get<std::string>(), ::testing::HasSubstr("com.example.sample"));
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "AppLog"}}).value,
            handle.app_log_dir().value().string());
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "Temp"}}).value,
            std::filesystem::temp_directory_path().lexically_normal().string());

  auto unknown = call("plugin:path|resolve_directory", {{"directory", "Desktop"}});
  EXPECT_EQ(unknown.value, "unknown base directory: Desktop");
}

TEST_F(ModulesTest, ResolveDirectoryNeverLeadsOutOfTheBaseFolder) {
  const std::string data = app->handle().app_data_dir().value().string();
  struct Case {
    const char* directory;
    const char* path;
    std::optional<std::string> inside;  // nullopt: refused
  } cases[] = {
      {"AppData", "../../../../etc/passwd", std::nullopt},
      {"AppData", "/etc/passwd", std::nullopt},
      {"AppData", "..", std::nullopt},
      {"AppData", "cache/../../other", std::nullopt},
      {"AppData", "./../sibling", std::nullopt},
      {"Temp", "../etc", std::nullopt},
      {"AppData", "cache/../x.json", data + "/x.json"},
      {"AppData", "cache/..", data + "/"},
      {"AppData", "..cache/x", data + "/..cache/x"},
      {"AppData", "", data + "/"},
  };
  for (const auto& c : cases) {
    auto reply = call("plugin:path|resolve_directory", {{"directory", c.directory}, {"path", c.path}});
    if (c.inside) {
      EXPECT_TRUE(reply.ok) << c.path << ": " << reply.value;
      EXPECT_EQ(reply.value, *c.inside) << c.path;
    } else {
      EXPECT_FALSE(reply.ok) << c.path << ": " << reply.value;
      // The refusal text repeats the path exactly as it was sent.
      EXPECT_EQ(reply.value, std::string("path must stay inside the base directory: ") + c.path);
    }
  }
}

TEST_F(ModulesTest, WindowAndWebviewQueriesAnswerForTheCallerOrTheNamedWindow) {
  EXPECT_EQ(call("plugin:window|get_all_windows").value, Json::array({"main", "second"}));
  EXPECT_EQ(call("plugin:webview|get_all_webviews").value,
            Json::parse(R"([{"label":"main","windowLabel":"main"},{"label":"second","windowLabel":"second"}])"));

  // "main" keeps the default 800 by 600. "second" is 300 by 200 at scale 2, which gives 600 by 400
  // physical pixels.
  EXPECT_EQ(call("plugin:window|inner_size").value, Json::parse(R"({"width":800,"height":600})"));
  EXPECT_EQ(call("plugin:window|inner_size", Json::object(), "second").value,
            Json::parse(R"({"width":600,"height":400})"));
  // The call comes from "main" but names "second", so the label argument wins over the caller.
  EXPECT_EQ(call("plugin:window|outer_size", {{"label", "second"}}).value,
            Json::parse(R"({"width":616,"height":439})"));
  EXPECT_EQ(call("plugin:webview|webview_size", Json::object(), "second").value,
            Json::parse(R"({"width":600,"height":400})"));

  EXPECT_EQ(call("plugin:window|current_monitor", {{"label", "second"}}).value, Json::parse(R"({
      "name": "wide", "position": {"x": -1920, "y": 0}, "size": {"width": 1920, "height": 1080},
      "workArea": {"position": {"x": -1920, "y": 0}, "size": {"width": 1920, "height": 1040}},
      "scaleFactor": 2.0})"));

  // An unknown label fails with this text instead of falling back to the caller's window.
  auto missing = call("plugin:window|inner_size", {{"label", "third"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "window third not found");
}

TEST_F(ModulesTest, AWindowOutsideEveryMonitorHasNone) {
  headless::WindowScript nowhere;
  nowhere.monitor.reset();
  // With no monitor in its script, "main" lies on none, so current_monitor answers null with ok
  // set.
  app->backend().set_window_script("main", nowhere);
  auto reply = call("plugin:window|current_monitor");
  EXPECT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value, Json());
}

// The `closed` flag is shared, so the test can still read it after the resource table has dropped
// its own reference.
struct Flagged final : Resource {
  static constexpr std::string_view kKind = "a test resource";
  std::string_view kind() const override { return kKind; }
  void close() override { *closed = true; }
  std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};

TEST_F(ModulesTest, ResourcesCloseStopsAndFreesAnyResource) {
  auto resource = std::make_shared<Flagged>();
  // The key is window "main" and document 0, the document loaded at start.
  const ResourceId rid = app->handle().resources().add({"main", 0}, resource);
  auto closed = call("plugin:resources|close", {{"rid", rid}});
  EXPECT_TRUE(closed.ok) << closed.value;
  EXPECT_TRUE(*resource->closed);
  EXPECT_EQ(app->handle().resources().size(), 0u);

  // A second close of the same id fails, because the first close already freed it.
  auto again = call("plugin:resources|close", {{"rid", rid}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "resource " + std::to_string(rid) + " does not exist or was already freed");
}

TEST_F(ModulesTest, EventsReachTheListenersOfTheirNameInTheirWindows) {
  // Handlers 7, 3 and 9 are page-side callback numbers; each returns in its own delivery script.
  auto main_id = call("plugin:event|listen", {{"event", "sync/done"}, {"handler", 7}});
  auto second_id = call("plugin:event|listen", {{"event", "sync/done"}, {"handler", 3}}, "second");
  call("plugin:event|listen", {{"event", "other"}, {"handler", 9}});
  ASSERT_TRUE(main_id.ok && second_id.ok) << main_id.value << second_id.value;

  // An emit from "second" reaches every window's "sync/done" listeners and skips the "other"
  // listener. U+2028 arrives escaped, and "</script>" passes through unchanged.
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "sync/done"}, {"payload", {{"n", "\u2028</script>"}}}}, "second").ok);
  EXPECT_THAT(scripts("main"), ::testing::ElementsAre("window.__WEBVIEW__.event.__deliver(7, {\"event\":\"sync/done\",\"id\":" +
                                                      main_id.value.dump() +
                                                      ",\"payload\":{\"n\":\"\\u2028</script>\"}});"));
  EXPECT_EQ(scripts("second").size(), 1u);

  // emit_to reaches only "second", and the missing payload arrives as null.
  ASSERT_TRUE(call("plugin:event|emit_to", {{"target", "second"}, {"event", "sync/done"}}).ok);
  EXPECT_EQ(scripts("main").size(), 1u);
  ASSERT_EQ(scripts("second").size(), 2u);
  EXPECT_THAT(scripts("second")[1], ::testing::HasSubstr("\"payload\":null"));

  // Uses the id that `listen` answered. Afterwards only "second" still hears "sync/done".
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "sync/done"}, {"eventId", main_id.value}}).ok);
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "sync/done"}}).ok);
  EXPECT_EQ(scripts("main").size(), 1u);
  EXPECT_EQ(scripts("second").size(), 3u);
}

// Each document numbers its handlers from 1 again, as the page script does.
TEST_F(ModulesTest, ListenersEndWithTheirDocument) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}, "second").ok);
  for (int visit = 0; visit < 10; ++visit) {
    ASSERT_TRUE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}).ok);
    reload("main");
  }
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}).ok);
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "tick"}, {"payload", 1}}).ok);
  EXPECT_EQ(scripts("main").size(), 1u);
  EXPECT_EQ(scripts("second").size(), 1u) << "another window's listener stays";

  // Closing "second" ends its page. The emit then reaches only main's two listeners, taking main
  // from 1 script to 3.
  app->backend().close_window("second");
  app->handle().run_on_main([] {});
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 2}}).ok);
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "tick"}, {"payload", 2}}).ok);
  EXPECT_EQ(scripts("main").size(), 3u);
}

// An emit queued for a page that reloads before it is delivered.
TEST_F(ModulesTest, AnEventQueuedForAnEndedDocumentIsNotDelivered) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}).ok);
  app->handle().run_on_main([&] {
    // Both steps run in one main-thread task, so the reload begins before the emit's delivery can
    // run.
    app->backend().invoke({"plugin:event|emit", {{"event", "tick"}}});
    EXPECT_TRUE(app->handle().get_window("main")->reload());
  });
  // The emit queues its delivery behind the commit; let both run.
  for (int hop = 0; hop < 3; ++hop) app->handle().run_on_main([] {});
  EXPECT_TRUE(scripts("main").empty());
}

TEST_F(ModulesTest, ResourcesEndWithTheDocumentThatHeldThem) {
  auto& table = app->handle().resources();
  auto first = std::make_shared<Flagged>(), other_window = std::make_shared<Flagged>();
  // Reloading ends document 0 of "main" and closes its resource. The resource held by "second"
  // stays open.
  const ResourceId first_id = table.add({"main", 0}, first);
  table.add({"second", 0}, other_window);
  reload("main");
  EXPECT_TRUE(*first->closed);
  EXPECT_FALSE(*other_window->closed);
  EXPECT_EQ(call("plugin:resources|close", {{"rid", first_id}}).value,
            "resource " + std::to_string(first_id) + " does not exist or was already freed");

  // Work the old document started may finish after it ended.
  auto late = std::make_shared<Flagged>(), current = std::make_shared<Flagged>();
  // A resource added for a document that has already ended is closed at once, and its id cannot be
  // closed again. A resource for the current document 1 stays open.
  const ResourceId late_id = table.add({"main", 0}, late);
  table.add({"main", 1}, current);
  EXPECT_TRUE(*late->closed);
  EXPECT_FALSE(call("plugin:resources|close", {{"rid", late_id}}).ok);
  EXPECT_FALSE(*current->closed);

  // Closing "second" frees its resource, which leaves only `current` in the table.
  app->backend().close_window("second");
  app->handle().run_on_main([] {});
  EXPECT_TRUE(*other_window->closed);
  EXPECT_EQ(table.size(), 1u);
}

TEST_F(ModulesTest, EventCallsNeedAValidNameAndTheirArguments) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"plugin:event|emit", {{"event", "has space"}}, "invalid event name \"has space\""},
      {"plugin:event|emit", {{"event", ""}}, "invalid event name \"\""},
      {"plugin:event|emit", Json::object(), "command plugin:event|emit is missing its argument `event`"},
      {"plugin:event|listen", {{"event", "x"}}, "command plugin:event|listen is missing its argument `handler`"},
      {"plugin:event|listen", {{"event", "x"}, {"handler", "7"}},
       "command plugin:event|listen received an invalid argument `handler`: expected an integer"},
      {"plugin:event|emit_to", {{"event", "x"}}, "command plugin:event|emit_to is missing its argument `target`"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.value, Json(c.error)) << c.command;
  }
}

}  // namespace
}  // namespace webview::modules
