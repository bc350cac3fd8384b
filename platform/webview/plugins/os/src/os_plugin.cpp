#include "webview/plugins/os.hpp"
#include "webview/manifests.hpp"

#include <memory>

#include "os_facts.hpp"
#include "webview/invoke.hpp"

namespace webview::plugins {

// The page reads these facts from the page script; the commands answer the
// same facts should a capability ever grant them.
Plugin os_plugin() {
  auto facts = std::make_shared<const Json>(os::read_os_facts());
  Plugin plugin;
  plugin.name = "os";
  plugin.manifest = &manifests::os_manifest();
  plugin.page_script = os::os_page_script(*facts);
  const std::pair<const char*, const char*> commands[] = {
      {"platform", "platform"}, {"arch", "arch"},         {"version", "version"},
      {"family", "family"},     {"os_type", "type"},      {"exe_extension", "exeExtension"},
      {"locale", "locale"},     {"hostname", "hostname"},
  };
  for (const auto& [command, fact] : commands)
    plugin.commands.emplace(command, [facts, fact](Invocation inv) { inv.resolver.resolve(facts->at(fact)); });
  return plugin;
}

}  // namespace webview::plugins
