// The headless backend holds callers to the threading contract, so a call
// that would touch a real window from the wrong thread fails every test.
#include <gtest/gtest.h>

#include <functional>

#include "webview/dialog.hpp"
#include "webview/modules.hpp"
#include "webview/share.hpp"
#include "webview/testing/app.hpp"

namespace webview::testing {
namespace {

// Starts an app with the built-in plugins before each test and shares its backend, so tests can
// inspect it and answer its dialogs; app is declared last, so it is destroyed before builder and
// backend.
class Threading : public ::testing::Test {
 protected:
  void SetUp() override { app = start(builder, small_context(), backend); }

  Builder builder{modules::builtin_plugins()};
  std::shared_ptr<headless::HeadlessBackend> backend = std::make_shared<headless::HeadlessBackend>();
  std::unique_ptr<headless::RunningApp> app;
};

using ThreadingDeathTest = Threading;

TEST_F(ThreadingDeathTest, MainThreadCallsFromAnotherThreadEndTheProcess) {
  // The threadsafe style re-runs the test binary for each death statement instead of forking,
  // which matters because the app's loop thread is already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<const char*, std::function<void(Backend&)>> calls[] = {
      {"window_labels", [](Backend& b) { b.window_labels(); }},
      {"native_handle", [](Backend& b) { (void)b.native_handle("main"); }},
      {"outer_size", [](Backend& b) { (void)b.outer_size("main"); }},
      {"inner_size", [](Backend& b) { (void)b.inner_size("main"); }},
      {"current_monitor", [](Backend& b) { (void)b.current_monitor("main"); }},
      {"set_size", [](Backend& b) { (void)b.set_size("main", {10, 10}); }},
      {"center", [](Backend& b) { (void)b.center("main"); }},
      {"reload", [](Backend& b) { (void)b.reload("main"); }},
      {"evaluate_script", [](Backend& b) { (void)b.evaluate_script("main", "1"); }},
      {"show_message", [](Backend& b) { b.show_message({}, [](MessageAnswer) {}); }},
      {"show_file_dialog", [](Backend& b) { b.show_file_dialog({}, [](auto) {}); }},
      {"show_share", [](Backend& b) { b.show_share({}, [] {}); }},
  };
  // Each call comes from the test thread, not the app's main thread, and must end the process with
  // a message naming that call.
  for (const auto& [name, call] : calls)
    EXPECT_DEATH(call(*backend), std::string("headless backend: ") + name + " called off the main thread") << name;
}

// Unlike the raw backend calls above, AppHandle calls are routed to the main thread, so the same
// operations succeed here from the test thread.
TEST_F(Threading, TheAppsOwnCallsGetToTheMainThreadFromAnyThread) {
  const AppHandle handle = app->handle();
  EXPECT_EQ(handle.window_labels(), std::vector<std::string>{"main"});
  auto window = handle.get_window("main");
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->inner_size());
  EXPECT_TRUE(window->reload());

  std::promise<MessageAnswer> answered;
  handle.show_message(MessageDialogOptions{}, [&](MessageAnswer a) { answered.set_value(a); });
  // show_message returns before the dialog is shown; waiting until one dialog is pending gives
  // answer_message a dialog to answer.
  ASSERT_TRUE(backend->wait_for_dialogs(1, std::chrono::seconds(30)));
  ASSERT_TRUE(backend->answer_message(MessageAnswer::Ok));
  EXPECT_EQ(answered.get_future().get(), MessageAnswer::Ok);

  handle.run_in_page({"main", 1}, "window.after = true;");
  // The empty run_on_main acts as a barrier: the check below relies on it returning only after the
  // earlier run_in_page work has run on the main thread.
  handle.run_on_main([] {});
  EXPECT_EQ(backend->window("main")->evaluated_scripts, std::vector<std::string>{"window.after = true;"});
}

}  // namespace
}  // namespace webview::testing
