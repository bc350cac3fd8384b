/*
 * Checks register_plugins by handing it a RecordingBuilder that logs, in order, each plugin name
 * and placeholders for the command handler and the set-up hook. register_with builds the shipped
 * context, lets a case change its config and captures standard error during registration. It also
 * checks that registration replaces the asset provider with one that still serves /index.html. The
 * tests pin the full order and show the updater needs an object entry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "context/build_context.hpp"
#include "plugin_registration.hpp"

namespace tessavondri {
namespace {

using ::testing::ElementsAre;

// Watches the order in which start-up sets things on the builder.
struct RecordingBuilder {
  std::vector<std::string> steps;
  void plugin(webview::Plugin plugin) { steps.push_back(plugin.name); }
  void invoke_handler(bool (*)(webview::Invocation&)) { steps.push_back("<command handler>"); }
  void setup(std::expected<void, std::string> (*)(webview::AppHandle)) { steps.push_back("<set-up hook>"); }
};

struct Registered {
  std::vector<std::string> steps;
  std::string stderr_text;
};

Registered register_with(void (*change)(webview::Config&)) {
  auto context = build_context();
  change(context.config);
  // Kept only to compare against the provider after registration.
  const webview::AssetProvider* embedded = context.assets.get();
  RecordingBuilder builder;
  ::testing::internal::CaptureStderr();
  register_plugins(builder, context);
  Registered out{builder.steps, ::testing::internal::GetCapturedStderr()};
  // The over-the-air updater has put its own provider in front.
  EXPECT_NE(context.assets.get(), embedded);
  EXPECT_TRUE(context.assets->find_asset("/index.html"));
  return out;
}

TEST(Registration, TheShippedConfigurationRegistersEverythingInOrder) {
  auto registered = register_with([](webview::Config&) {});
  EXPECT_THAT(registered.steps, ElementsAre("http", "opener", "os", "ota-updater", "<command handler>", "sharekit",
                                            "dialog", "process", "updater", "<set-up hook>"));
  EXPECT_EQ(registered.stderr_text, "");
}

// Even an empty object is enough. Removal, null, a string or an array each skip the updater with
// one warning line on standard error, while ota-updater is registered once in every case.
TEST(Registration, TheUpdaterNeedsAnObjectUnderItsName) {
  struct Case {
    const char* what;
    void (*change)(webview::Config&);
    bool registered;
  } cases[] = {
      {"removed", [](webview::Config& c) { c.plugins.entries.erase("updater"); }, false},
      {"null", [](webview::Config& c) { c.plugins.entries["updater"] = nullptr; }, false},
      {"a string", [](webview::Config& c) { c.plugins.entries["updater"] = "on"; }, false},
      {"an array", [](webview::Config& c) { c.plugins.entries["updater"] = webview::Json::array(); }, false},
      {"an empty object", [](webview::Config& c) { c.plugins.entries["updater"] = webview::Json::object(); }, true},
  };
  for (const auto& c : cases) {
    auto registered = register_with(c.change);
    EXPECT_EQ(std::count(registered.steps.begin(), registered.steps.end(), "updater"), c.registered ? 1 : 0) << c.what;
    EXPECT_EQ(std::count(registered.steps.begin(), registered.steps.end(), "ota-updater"), 1) << c.what;
    EXPECT_EQ(registered.stderr_text,
              c.registered ? "" : "plugins.updater config missing or null; skipping updater plugin registration\n")
        << c.what;
  }
}

}  // namespace
}  // namespace tessavondri
