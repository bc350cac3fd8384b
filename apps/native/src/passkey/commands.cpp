/*
 * Connects the passkey commands to the Windows ceremonies. Register and authenticate both go
 * through run_ceremony, which reads `options`, takes the window's native handle, and runs the
 * ceremony job on the runtime's blocking pool against the system table. The job's result, or a
 * fixed message when the job ended without one, is sent through the resolver from a continuation.
 * Capabilities are answered directly without a job.
 */
#include "passkey/commands.hpp"

#include <string_view>

#include "passkey/authentication.hpp"
#include "passkey/registration.hpp"
#include "webview/runtime.hpp"

namespace tessavondri::passkey {
namespace {

using Job = std::expected<Json, std::string> (*)(Json options, webauthn::HWND window);

constexpr std::string_view kNoWindow = "could not attach the Windows passkey prompt to the app window";

// The handle is asked for before the job starts, so no prompt is ever shown
// without a window to attach it to. The task awaits the job without holding a
// worker: the reply is sent from a continuation.
void run_ceremony(webview::Invocation inv, Job job, std::string_view died) {
  // If the options argument cannot be read, the command replies at once with that error and no job
  // starts.
  auto options = inv.arg<Json>("options");
  if (!options) {
    inv.resolver.reply(std::unexpected(std::move(options.error())));
    return;
  }
  auto handle = inv.window().native_handle();
  if (!handle) {
    inv.resolver.reply(std::unexpected(std::string(kNoWindow)));
    return;
  }
  const auto window = reinterpret_cast<webauthn::HWND>(*handle);
  webview::rt::Runtime::shared()
      .spawn_blocking([job, window, options = std::move(*options)]() mutable {
        return job(std::move(options), window);
      })
      .then([resolver = inv.resolver, died](webview::rt::JobOutcome<std::expected<Json, std::string>> outcome) {
        // An empty outcome means the job itself did not finish. The command's own `died` text is
        // sent instead of a ceremony error.
        if (!outcome) {
          resolver.reply(std::unexpected(std::string(died)));
          return;
        }
        resolver.reply(std::move(*outcome));
      });
}

}  // namespace

Json windows_passkey_capabilities() { return capabilities_of(webauthn::system_api()); }

void windows_passkey_register(webview::Invocation inv) {
  run_ceremony(std::move(inv), run_registration_job, "the native passkey registration task stopped unexpectedly");
}

void windows_passkey_authenticate(webview::Invocation inv) {
  run_ceremony(std::move(inv), run_authentication_job,
               "the native passkey authentication task stopped unexpectedly");
}

// These are plain functions so they fit Job, a function pointer. Each one uses the process-wide
// system_api table.
std::expected<Json, std::string> run_registration_job(Json options, webauthn::HWND window) {
  return register_passkey(webauthn::system_api(), window, options);
}

std::expected<Json, std::string> run_authentication_job(Json options, webauthn::HWND window) {
  return authenticate_passkey(webauthn::system_api(), window, options);
}

}  // namespace tessavondri::passkey
