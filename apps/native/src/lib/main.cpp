/*
 * Hands start-up to application_entry with the built-in DSN and a backend loader that runs only
 * when called.
 */
#include "built_in_dsn.hpp"
#include "startup.hpp"
#include "webview/backend_module.hpp"

int main() {
  return tessavondri::application_entry({
      .sentry_dsn = tessavondri::kBuiltInDsn,
      .backend = [] { return webview::load_backend_module(TV_BACKEND_MODULE); },
  });
}
