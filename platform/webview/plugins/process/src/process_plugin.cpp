#include "webview/plugins/process.hpp"
#include "webview/manifests.hpp"

#include <cstdint>
#include <limits>

#include "start_program.hpp"
#include "system/process.hpp"
#include "webview/invoke.hpp"

namespace webview::plugins {
namespace {

// Any integer an exit status can carry; JSON's unsigned numbers included,
// which a plain 64-bit read would wrap into negative ones.
std::expected<int, std::string> read_exit_code(const Invocation& inv) {
  auto code = inv.arg<std::int64_t>("code");
  if (!code) return std::unexpected(code.error());
  const Json& given = inv.args["code"];
  const bool fits = given.is_number_unsigned()
                        ? given.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<int>::max()}
                        : *code >= std::numeric_limits<int>::min() && *code <= std::numeric_limits<int>::max();
  if (!fits)
    return std::unexpected(invalid_argument_text(inv.command, "code", "an integer from -2147483648 to 2147483647"));
  return static_cast<int>(*code);
}

void exit_app(Invocation inv) {
  auto code = read_exit_code(inv);
  if (!code) {
    inv.resolver.reject(code.error());
    return;
  }
  // The code is set before the page hears back, so nothing that follows the
  // reply can end the loop with another one.
  inv.app.exit(*code);
  inv.resolver.resolve(nullptr);
}

// The new instance is started first; this one then ends through the event
// loop, so its normal shutdown (crash reporting included) runs as on any exit.
void restart_app(Invocation inv) {
  auto started = process::start_program(sys::current_executable(), sys::process_arguments());
  if (!started) {
    inv.resolver.reject("the application could not be restarted: " + started.error());
    return;
  }
  inv.app.exit(0);
  inv.resolver.resolve(nullptr);
}

}  // namespace

Plugin process_plugin() {
  Plugin plugin;
  plugin.name = "process";
  plugin.manifest = &manifests::process_manifest();
  plugin.commands.emplace("exit", exit_app);
  plugin.commands.emplace("restart", restart_app);
  return plugin;
}

}  // namespace webview::plugins
