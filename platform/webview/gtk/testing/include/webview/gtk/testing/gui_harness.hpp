#pragma once
// An app on the GTK backend inside the test process: a real window and web
// view on the test's display, the loop on the test's main thread. Pages
// report with invoke('report', value), which records the value and ends the
// loop.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "webview/gtk/testing/test_assets.hpp"
#include "webview/builder.hpp"
#include "webview/gtk_backend.hpp"
#include "webview/invoke.hpp"
#include "webview/modules.hpp"

namespace webview::gtk::testing {

inline constexpr int kTimedOut = 124;
// Only a start page.
inline TestAssets::Files start_page(std::string html) { return {{"/index.html", std::move(html)}}; }

struct Harness {
  GeneratedContext context;
  TestAssets* assets = nullptr;
  Builder builder{modules::builtin_plugins()};
  // The test's own commands; return false for names it does not take.
  std::function<bool(Invocation&)> commands;
  std::vector<Json> reports;
  std::optional<AppHandle> handle;  // while it runs

  explicit Harness(TestAssets::Files files, WindowConfig window = {}) {
    context.config.identifier = "com.example.gtk-test";
    context.config.app.windows.push_back(std::move(window));
    auto provider = std::make_unique<TestAssets>(std::move(files));
    assets = provider.get();
    context.assets = std::move(provider);
    builder.backend(make_backend());
  }

  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  ~Harness() { alarm(0); }

  // Builds the app and runs its loop until it exits, or `limit` passes
  // (kTimedOut); -1 when it cannot be built.
  int run(std::chrono::seconds limit = std::chrono::seconds(120)) {
    builder.invoke_handler([this](Invocation& call) {
      if (call.command == "report") {
        reports.push_back(call.args);
        call.resolver.resolve(nullptr);
        call.app.exit(0);
        return true;
      }
      return commands && commands(call);
    });
    auto app = builder.build(std::move(context));
    if (!app) {
      ADD_FAILURE() << "the app could not be built: " << app.error();
      return -1;
    }
    handle = app->handle();
    // The last resort if the loop, or a thread the test waits for, is stuck:
    // the process ends. Cleared when the harness goes.
    alarm(static_cast<unsigned>(limit.count()) + 30);
    struct Watchdog {
      AppHandle app;
      bool fired = false;
    } watchdog{*handle};
    const guint source = g_timeout_add_seconds(
        static_cast<guint>(limit.count()),
        [](gpointer data) {
          auto& dog = *static_cast<Watchdog*>(data);
          dog.fired = true;
          dog.app.exit(kTimedOut);
          return G_SOURCE_REMOVE;
        },
        &watchdog);
    auto code = app->run_loop();
    if (!watchdog.fired) g_source_remove(source);
    handle.reset();
    if (!code) {
      ADD_FAILURE() << "the loop failed: " << code.error();
      return -1;
    }
    return *code;
  }

  // The single report the page sent, or null after a failure.
  Json report() const {
    if (reports.size() != 1) {
      ADD_FAILURE() << "expected one report, got " << reports.size();
      return nullptr;
    }
    return reports.front();
  }
};

}  // namespace webview::gtk::testing
