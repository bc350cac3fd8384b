// Each plug-in lists its commands twice, in its command map and in its
// manifest; an app is built only when the two agree.
#include <gtest/gtest.h>

#include "webview/builder.hpp"
#include "webview/headless/headless_backend.hpp"
#include "webview/manifests.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/dialog.hpp"
#include "webview/plugins/http.hpp"
#include "webview/plugins/opener.hpp"
#include "webview/plugins/os.hpp"
#include "webview/plugins/ota_updater.hpp"
#include "webview/plugins/process.hpp"
#include "webview/plugins/sharekit.hpp"
#include "webview/plugins/updater.hpp"

namespace webview::manifests {
namespace {

// The command goes in the third member, the allow list. `denying` puts it in the fourth member
// instead, which the deny_only case shows grants nothing.
acl::Permission allowing(std::string_view command) { return {"allow", "", {command}, {}, {}}; }
acl::Permission denying(std::string_view command) { return {"deny", "", {}, {command}, {}}; }

// "open" and "close", each allowed and denied, as the real manifests do.
acl::PermissionManifest fixture_manifest(std::string_view name) {
  return {name, {allowing("open"), denying("open"), allowing("close"), denying("close")}, {}};
}

// Only the command names matter to check_manifest, so every handler does nothing. A name given
// twice collapses into one map key.
Plugin answering(std::string name, const acl::PermissionManifest* manifest, std::vector<std::string> commands) {
  Plugin plugin;
  plugin.name = std::move(name);
  plugin.manifest = manifest;
  for (std::string& command : commands) plugin.commands[std::move(command)] = [](Invocation) {};
  return plugin;
}

// A plug-in must answer exactly what its manifest allows, in both directions. A module's "core:"
// manifest may allow more than the module answers, but never less. A plug-in with no manifest is
// not checked at all.
TEST(PluginAgreement, CommandsAndManifestMustMatchBothWays) {
  const auto plugin_manifest = fixture_manifest("fixture");
  const auto module_manifest = fixture_manifest("core:fixture");
  // Adds a deny for "erase" and no allow for it, so a plug-in that answers erase has nothing that
  // grants it.
  auto deny_only = fixture_manifest("fixture");
  deny_only.permissions.push_back(denying("erase"));
  struct Case {
    const char* what;
    Plugin plugin;
    std::string error;  // empty: they agree
  } cases[] = {
      {"plug-in that answers what it names", answering("fixture", &plugin_manifest, {"close", "open"}), ""},
      {"plug-in answering more",
       answering("fixture", &plugin_manifest, {"close", "open", "print"}),
       "plugin fixture answers print, for which its manifest fixture has no permission"},
      {"plug-in answering less",
       answering("fixture", &plugin_manifest, {"open"}),
       "the manifest fixture names close, which plugin fixture does not answer"},
      {"a deny permission grants nothing",
       answering("fixture", &deny_only, {"close", "erase", "open"}),
       "plugin fixture answers erase, for which its manifest fixture has no permission"},
      {"module answering part of its manifest", answering("fixture", &module_manifest, {"open"}), ""},
      {"module answering more",
       answering("fixture", &module_manifest, {"open", "print"}),
       "plugin fixture answers print, for which its manifest core:fixture has no permission"},
      {"plug-in without a manifest", answering("bare", nullptr, {"anything"}), ""},
  };
  // An empty expected error means the check must pass. Otherwise the text must match exactly, and
  // an unexpected pass shows up as "agreed" in the failure message.
  for (const Case& c : cases) {
    auto agreed = check_manifest(c.plugin);
    if (c.error.empty())
      EXPECT_TRUE(agreed) << c.what << ": " << agreed.error();
    else
      EXPECT_EQ(agreed ? std::string("agreed") : agreed.error(), c.error) << c.what;
  }
}

// Builder::build must refuse the app and report the same text that check_manifest gives.
TEST(PluginAgreement, ADisagreeingPluginStopsTheBuild) {
  const auto manifest = fixture_manifest("fixture");
  struct Case {
    std::vector<std::string> commands;
    std::string error;
  } cases[] = {
      {{"close", "open", "print"}, "plugin fixture answers print, for which its manifest fixture has no permission"},
      {{"open"}, "the manifest fixture names close, which plugin fixture does not answer"},
  };
  for (const Case& c : cases) {
    Builder builder;
    builder.plugin(answering("fixture", &manifest, c.commands)).backend(std::make_shared<headless::HeadlessBackend>());
    auto built = builder.build(GeneratedContext{});
    ASSERT_FALSE(built) << c.error;
    EXPECT_EQ(built.error(), c.error);
  }
}

// Covers the six built-in modules and every first-party plug-in, including the one that OtaUpdater
// builds from a context.
TEST(PluginAgreement, EveryBuiltInModuleAndPluginAgreesWithItsManifest) {
  GeneratedContext context;
  std::vector<Plugin> plugins = modules::builtin_plugins();
  for (Plugin plugin : {plugins::dialog_plugin(), plugins::http_plugin(), plugins::opener_plugin(),
                        plugins::os_plugin(), plugins::OtaUpdater(context).plugin(), plugins::process_plugin(),
                        plugins::sharekit_plugin(), plugins::updater_plugin()})
    plugins.push_back(std::move(plugin));
  for (const Plugin& plugin : plugins) {
    ASSERT_NE(plugin.manifest, nullptr) << plugin.name;
    // The pointer must be the very manifest object registered under that name in manifest_map, not
    // an equal copy.
    EXPECT_EQ(&*manifest_map().at(std::string(plugin.manifest->name)), plugin.manifest) << plugin.name;
    auto agreed = check_manifest(plugin);
    EXPECT_TRUE(agreed) << agreed.error();
  }
}

}  // namespace
}  // namespace webview::manifests
