#pragma once
// The dialog plug-in in a headless app whose window "main" may call it.
#include <gtest/gtest.h>

#include <chrono>

#include "webview/modules.hpp"
#include "webview/plugins/dialog.hpp"
#include "webview/testing/app.hpp"

namespace webview::testing {

class DialogApp : public ::testing::Test {
 protected:
  void SetUp() override {
    builder.plugin(plugins::dialog_plugin());
    auto context = small_context();
    context.command_authority = granting({"plugin:dialog|message", "plugin:dialog|ask", "plugin:dialog|confirm",
                                          "plugin:dialog|open", "plugin:dialog|save"});
    app = start(builder, std::move(context));
  }

  headless::HeadlessBackend& backend() { return app->backend(); }

  std::future<headless::Reply> call(const std::string& command, Json args) {
    return backend().invoke({"plugin:dialog|" + command, std::move(args)});
  }

  // Waits until `count` dialogs are open; a call that never shows one fails
  // here instead of hanging the test.
  void expect_open_dialogs(std::size_t count) {
    ASSERT_TRUE(backend().wait_for_dialogs(count, std::chrono::seconds(5))) << "no dialog appeared";
  }

  Builder builder{modules::builtin_plugins()};
  std::unique_ptr<headless::RunningApp> app;
};

}  // namespace webview::testing
