#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webview/app.hpp"
#include "webview/context.hpp"
#include "webview/plugin.hpp"

namespace webview {

struct Invocation;
class Backend;

// Takes the invocation (moving from it) and returns true, or leaves it and
// returns false when the name is not its own.
using InvokeHandler = std::function<bool(Invocation&)>;
// Runs once on the main thread when the app is set up.
using SetupHook = std::function<std::expected<void, std::string>(AppHandle)>;

// A built app, ready to run its event loop.
class App {
 public:
  explicit App(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}
  AppHandle handle() const { return AppHandle(state_); }
  // Runs the event loop on this thread until the app exits; the exit code.
  std::expected<int, std::string> run_loop();

 private:
  std::shared_ptr<detail::AppState> state_;
};

class Builder {
 public:
  Builder() = default;
  // `defaults` come before every plug-in added later. Like the backend, the
  // built-in modules (webview/modules.hpp) are passed, never assumed.
  explicit Builder(std::vector<Plugin> defaults);

  Builder& plugin(Plugin plugin);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  // The windowing backend; there is no default, so no program gets one by
  // what happens to be linked in.
  Builder& backend(std::shared_ptr<Backend> backend);

  // Plug-in set-up in order, the configured windows, then the set-up hook.
  std::expected<App, std::string> build(GeneratedContext context);

  // Builds and runs the event loop; on a normal end the process exits from
  // within with the app's exit code, so only failures come back.
  std::expected<void, std::string> run(GeneratedContext context);

 private:
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_handler_;
  SetupHook setup_;
  std::shared_ptr<Backend> backend_;
};

}  // namespace webview
