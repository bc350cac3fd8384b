#include "startup.hpp"
#include "webview/backend_module.hpp"

int main() {
  return tessavondri::application_entry({.backend = [] { return webview::load_backend_module(TV_BACKEND_MODULE); }});
}
