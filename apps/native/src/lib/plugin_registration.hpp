#pragma once
// The plug-ins, in the order the app relies on, with the command handler
// and the set-up hook. A template so tests can watch the order on a recorder.
#include <string_view>
#include <unistd.h>

#include "dispatcher.hpp"
#include "setup_hook.hpp"
#include "webview/context.hpp"
#include "webview/plugins/dialog.hpp"
#include "webview/plugins/http.hpp"
#include "webview/plugins/opener.hpp"
#include "webview/plugins/os.hpp"
#include "webview/plugins/ota_updater.hpp"
#include "webview/plugins/process.hpp"
#include "webview/plugins/sharekit.hpp"
#include "webview/plugins/updater.hpp"

namespace tessavondri {

inline constexpr std::string_view kUpdaterSkippedLine =
    "plugins.updater config missing or null; skipping updater plugin registration\n";

// Whether the configuration asks for the application updater.
inline bool wants_updater(const webview::Config& config) {
  const webview::Json* settings = config.plugins.lookup("updater");
  return settings && settings->is_object();
}

template <class Builder>
void register_plugins(Builder& builder, webview::GeneratedContext& context) {
  // Before any plug-in: it takes over the asset provider.
  webview::plugins::OtaUpdater ota_updater(context);

  builder.plugin(webview::plugins::http_plugin());
  builder.plugin(webview::plugins::opener_plugin());
  builder.plugin(webview::plugins::os_plugin());
  builder.plugin(ota_updater.plugin());
  builder.invoke_handler(dispatch_command);
  builder.plugin(webview::plugins::sharekit_plugin());
  builder.plugin(webview::plugins::dialog_plugin());
  builder.plugin(webview::plugins::process_plugin());
  if (wants_updater(context.config)) {
    builder.plugin(webview::plugins::updater_plugin());
  } else {
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kUpdaterSkippedLine.data(), kUpdaterSkippedLine.size());
  }
  builder.setup(on_setup);
}

}  // namespace tessavondri
