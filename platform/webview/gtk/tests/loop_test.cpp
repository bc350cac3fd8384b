// The event loop: work from other threads, and the way it ends.
#include <thread>

#include "webview/gtk/testing/gui_harness.hpp"

namespace webview::gtk::testing {
namespace {

// The first exit code, 7, must win over the later 9, and work posted before the exit must still
// run on the main thread.
TEST(Loop, WorkFromAnyThreadRunsOnTheMainThreadAndTheFirstExitCodeStands) {
  Harness app(start_page("<!doctype html>"));
  std::thread other;
  // on_main_outside starts true, so the check can only pass if the other thread really sets it to
  // false.
  bool on_main_inside = false, on_main_outside = true;
  app.builder.setup([&](AppHandle handle) -> std::expected<void, std::string> {
    other = std::thread([&, handle] {
      on_main_outside = handle.on_main_thread();
      handle.post_to_main([&, handle] { on_main_inside = handle.on_main_thread(); });
      handle.exit(7);
      handle.exit(9);
    });
    return {};
  });
  EXPECT_EQ(app.run(), 7);
  other.join();
  EXPECT_FALSE(on_main_outside);
  EXPECT_TRUE(on_main_inside) << "work queued before the exit runs first";
}

TEST(Loop, AnExitAskedForBeforeTheLoopRunsIsKept) {
  Harness app(start_page("<!doctype html>"));
  app.builder.setup([](AppHandle handle) -> std::expected<void, std::string> {
    // exit is asked for inside setup, before app.run() starts the loop.
    handle.exit(3);
    return {};
  });
  EXPECT_EQ(app.run(), 3);
}

}  // namespace
}  // namespace webview::gtk::testing
