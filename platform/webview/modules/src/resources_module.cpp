#include "module_plugins.hpp"
#include "webview/manifests.hpp"

namespace webview::modules {
namespace {

// Closes any resource a plug-in handed to the page, whatever its kind.
Answer close(const Invocation& inv) {
  auto rid = resource_id_arg(inv);
  if (!rid) return std::unexpected(rid.error());
  if (auto closed = inv.app.resources().close(*rid); !closed) return std::unexpected(closed.error());
  return Json();
}

}  // namespace

Plugin resources_module() {
  Plugin plugin;
  plugin.name = "resources";
  plugin.manifest = &manifests::resources_manifest();
  plugin.commands["close"] = answered(close);
  return plugin;
}

}  // namespace webview::modules
