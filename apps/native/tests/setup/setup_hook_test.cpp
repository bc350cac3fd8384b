/*
 * Runs the app's on_setup hook under a headless backend with scripted monitor and window
 * behaviour, and checks what the hook asks of the windows. The window labelled main is resized to
 * fit its monitor's work area and centred when it is too large, while other windows are left
 * alone. run_setup builds a fresh app per case inside its own temporary home with standard error
 * captured. It records the window states, then waits for the clean-up's "done" line before
 * stopping the app.
 */
#include <gtest/gtest.h>

#include "setup_hook.hpp"
#include "stderr_capture.hpp"
#include "temporary_home.hpp"
#include "webview/modules.hpp"
#include "webview/testing/app.hpp"

namespace tessavondri {
namespace {

using webview::PhysicalSize;
using webview::headless::WindowScript;
using webview::headless::WindowState;

webview::WindowConfig window(std::string label, std::uint32_t width, std::uint32_t height) {
  webview::WindowConfig config;
  config.label = std::move(label);
  config.width = width;
  config.height = height;
  return config;
}

// The full area and the work area are the same rect at scale 1.0, so the work area alone decides
// the fit.
WindowScript on_monitor(webview::PhysicalRect work_area) {
  WindowScript script;  // frame 16 by 39, as a title bar and borders add
  script.monitor = webview::Monitor{"test-monitor", work_area, work_area, 1.0};
  return script;
}

struct SetupOutcome {
  std::optional<WindowState> main;
  std::optional<WindowState> other;
  bool cleanup_done = false;
};

// Builds an app with the hook in a fresh home; waits for the clean-up the hook
// started, so nothing of it outlives the home.
SetupOutcome run_setup(std::vector<webview::WindowConfig> windows, WindowScript script) {
  testing::TemporaryHome home;
  testing::StderrCapture capture(home.root() / "stderr");
  auto backend = std::make_shared<webview::headless::HeadlessBackend>();
  backend->set_default_window_script(script);
  webview::Builder builder{webview::modules::builtin_plugins()};
  builder.setup(on_setup);
  auto app = webview::testing::start(builder, webview::testing::context_with(std::move(windows), "com.example.setup"),
                                     backend);
  SetupOutcome outcome{backend->window("main"), backend->window("other"), false};
  outcome.cleanup_done = capture.wait_for("legacy cleanup: done\n");
  app->stop();
  return outcome;
}

// `resizes` are outer sizes. The expected request is the content plus the 16 by 39 frame, clipped
// to the work area in each dimension.
struct FitCase {
  const char* name;
  PhysicalSize content;  // the configured size; outer adds the frame
  WindowScript script;
  std::vector<PhysicalSize> resizes;
  int centres;
};

// Returns a copy of the script with one failure switch set, chosen through a pointer to a bool
// member.
WindowScript failing(WindowScript script, bool WindowScript::*flag) {
  script.*flag = true;
  return script;
}

// With the 16 by 39 frame, content 1184x1080 has an outer size of 1200x1119, and only the height
// exceeds 1040, so the request is 1200x1040. Content 2000x600 gives 2016x639, clipped to 1920x639,
// and 1904x1001 gives exactly 1920x1040, which needs no resize. A failed monitor or size query
// leads to neither a resize nor centring, while a refused resize is still followed by one centre
// request.
TEST(SetupHook, FitsTheMainWindowToItsMonitorsWorkArea) {
  const webview::PhysicalRect full_hd{{0, 0}, {1920, 1040}};
  const webview::PhysicalRect large{{0, 0}, {2560, 1400}};
  const FitCase cases[] = {
      {"both dimensions too large", {1920, 1080}, on_monitor(full_hd), {{1920, 1040}}, 1},
      {"fits a larger work area", {1920, 1080}, on_monitor(large), {}, 0},
      {"only the height too large", {1184, 1080}, on_monitor(full_hd), {{1200, 1040}}, 1},
      {"only the width too large", {2000, 600}, on_monitor(full_hd), {{1920, 639}}, 1},
      {"outer size exactly the work area", {1904, 1001}, on_monitor(full_hd), {}, 0},
      {"a second monitor: its size counts, not its position", {1920, 1080},
       on_monitor({{1920, 56}, {1280, 984}}), {{1280, 984}}, 1},
      {"outside every monitor", {1920, 1080}, WindowScript{}, {}, 0},
      {"the monitor query fails", {1920, 1080}, failing(on_monitor(full_hd), &WindowScript::monitor_query_fails), {}, 0},
      {"the size query fails", {1920, 1080}, failing(on_monitor(full_hd), &WindowScript::size_query_fails), {}, 0},
      {"a refused resize is still centred", {1920, 1080}, failing(on_monitor(full_hd), &WindowScript::resize_fails),
       {{1920, 1040}}, 1},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = run_setup({window("main", c.content.width, c.content.height)}, c.script);
    ASSERT_TRUE(outcome.main);
    EXPECT_EQ(outcome.main->resize_requests, c.resizes);
    EXPECT_EQ(outcome.main->center_requests, c.centres);
    EXPECT_TRUE(outcome.cleanup_done);
  }
}

// With only a window labelled other, that 1920x1080 window stays unresized and uncentred even on a
// smaller 1280x720 work area.
TEST(SetupHook, WithoutAMainWindowOnlyStartsTheCleanupAndLeavesOtherWindowsAlone) {
  auto outcome = run_setup({window("other", 1920, 1080)}, on_monitor({{0, 0}, {1280, 720}}));
  EXPECT_FALSE(outcome.main);
  ASSERT_TRUE(outcome.other);
  EXPECT_TRUE(outcome.other->resize_requests.empty());
  EXPECT_EQ(outcome.other->center_requests, 0);
  EXPECT_TRUE(outcome.cleanup_done);
}

}  // namespace
}  // namespace tessavondri
