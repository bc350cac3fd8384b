// Windows of the configuration and the queries the app makes about them.
#include <functional>
#include <thread>

#include "webview/gtk/testing/gtk_lookup.hpp"
#include "webview/gtk/testing/gui_harness.hpp"
#include "webview/api_scripts.hpp"
#include "webview/backend.hpp"

// Last: Xlib's macros would break the test framework's headers.
#include <gdk/gdkx.h>

namespace webview::gtk::testing {
namespace {

using namespace std::chrono_literals;

// Xvfb's screen as the test wrapper starts it.
constexpr PhysicalSize kScreen{1280, 1024};

// The page invokes 'ready' as soon as its script runs. The test's command handler therefore starts
// asking questions only once the window and its view exist and the loop is running.
constexpr std::string_view kReadyPage =
    "<!doctype html><body style='background:#246'><script>window.__WEBVIEW__.invoke('ready')</script>";

// Asks `probe` until `done` holds for its answer or a minute passes;
// the last answer.
template <class Probe, class Done>
auto settle(Probe probe, Done done) {
  // The first probe comes before the loop, so an answer that is already done returns without
  // sleeping. After that it polls every 20 ms. At the deadline it returns the last answer even if
  // `done` never held, so the caller's expectation fails with the real value instead of the test
  // hanging.
  auto value = probe();
  for (auto deadline = std::chrono::steady_clock::now() + 60s; !done(value) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
    value = probe();
  }
  return value;
}

// GTK is touched only on the main thread, through run_on_main. Frame extents include the window
// manager's decorations, so this is the outer position, comparable with centred() of an outer
// size. If no toplevel has the title, the zero-initialised rectangle gives {0, 0}.
PhysicalPosition frame_position(const AppHandle& app, std::string_view title) {
  return app.run_on_main([title] {
    GdkRectangle frame{};
    if (GtkWindow* window = find_toplevel(GTK_TYPE_WINDOW, title))
      gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
    return PhysicalPosition{frame.x, frame.y};
  });
}

// Sizes are cast to signed so that an outer size larger than the area gives a negative offset
// instead of wrapping. Example: area {{0, 0}, {1280, 1024}} and outer {900, 700} give (190, 162),
// with integer division truncating.
PhysicalPosition centred(PhysicalRect area, PhysicalSize outer) {
  return {area.position.x + (static_cast<std::int32_t>(area.size.width) - static_cast<std::int32_t>(outer.width)) / 2,
          area.position.y + (static_cast<std::int32_t>(area.size.height) - static_cast<std::int32_t>(outer.height)) / 2};
}

// Each expected starts as the error "not asked", so a query the driver never reached fails its
// assertion with that message. The driver thread fills the struct and the test reads it only after
// joining that thread.
struct QueryResults {
  std::expected<NativeHandle, std::string> handle = std::unexpected(std::string("not asked"));
  // The X window id read straight from GDK, independent of the Window API, so the handle the
  // backend reports can be checked against it.
  NativeHandle gdk_xid = 0;
  std::expected<PhysicalSize, std::string> inner = std::unexpected(std::string("not asked"));
  std::expected<PhysicalSize, std::string> outer = std::unexpected(std::string("not asked"));
  std::expected<std::optional<Monitor>, std::string> monitor = std::unexpected(std::string("not asked"));
  PhysicalPosition placed;
  PhysicalSize resized, clamped, refitted;
  PhysicalPosition recentred;
  std::expected<PhysicalSize, std::string> unknown = std::unexpected(std::string("not asked"));
};

// Runs the way the set-up hook of the app does: from another thread than the
// main one, which answers every query.
void ask_about_main_window(const AppHandle& app, QueryResults& out) {
  // "main" is the label these tests' windows get when the configuration names none; the 'ready'
  // call that started this thread came from that window.
  const Window window = *app.get_window("main");
  out.handle = window.native_handle();
  // GDK must be queried on the main thread, so the lookup is posted there and its answer is
  // carried back to this driver thread.
  out.gdk_xid = app.run_on_main([] {
    GtkWindow* gtk_window = find_toplevel(GTK_TYPE_WINDOW, "Query Test");
    return gtk_window ? static_cast<NativeHandle>(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gtk_window))))
                      : NativeHandle{0};
  });
  out.inner = window.inner_size();
  out.outer = window.outer_size();
  out.monitor = window.current_monitor();
  out.placed = frame_position(app, "Query Test");

  // Builds the predicate for settle; a failed size query never counts as done.
  const auto inner_is = [](PhysicalSize want) {
    return [want](const std::expected<PhysicalSize, std::string>& size) { return size && *size == want; };
  };
  const auto inner = [&] { return window.inner_size(); };
  (void)window.set_size({500, 400});
  // value_or turns a last answer that was still an error into {0, 0}, so the expectation fails
  // instead of throwing.
  out.resized = settle(inner, inner_is({500, 400})).value_or(PhysicalSize{});
  (void)window.set_size({200, 100});  // below the minimum size
  // The configuration's minimum is 400 x 300, so a request for 200 x 100 is clamped and settle
  // waits for the minimum.
  out.clamped = settle(inner, inner_is({400, 300})).value_or(PhysicalSize{});

  // Centring right after a resize places the window at its new size.
  (void)window.set_size({900, 700});
  (void)window.center();
  out.refitted = settle(inner, inner_is({900, 700})).value_or(PhysicalSize{});
  // The outer size is read after the refit so that the target position accounts for the new frame.
  const PhysicalSize frame = window.outer_size().value_or(PhysicalSize{});
  const PhysicalPosition want = centred({{0, 0}, kScreen}, frame);
  // Polls until the frame reaches the target position, or returns the last position after a
  // minute.
  out.recentred = settle([&] { return frame_position(app, "Query Test"); },
                         [&](PhysicalPosition at) { return at == want; });

  // A Window made for a label no window has; its query must fail with an error, not crash.
  out.unknown = Window(app.state(), "nope").outer_size();
}

// The driver thread is started from the 'ready' command, so every query comes from a thread other
// than GTK's while the loop runs. The driver ends the app, and run returns only after that.
// `results` and `driver` are captured by reference, which holds because both outlive run and the
// join.
TEST(WindowQueries, AnswerForARealWindowFromAnyThread) {
  WindowConfig config;
  config.title = "Query Test";
  config.width = 640;
  config.height = 480;
  config.min_width = 400;
  config.min_height = 300;
  config.center = true;
  Harness app(start_page(std::string(kReadyPage)), config);
  app.context.global_api_scripts = global_api_scripts();
  QueryResults results;
  std::thread driver;
  app.commands = [&](Invocation& call) {
    if (call.command != "ready") return false;
    call.resolver.resolve(nullptr);
    // The app handle is copied into the thread. The thread is joined after run returns, because
    // destroying a joinable std::thread ends the process.
    driver = std::thread([&results, handle = call.app] {
      ask_about_main_window(handle, results);
      handle.exit(0);
    });
    return true;
  };

  ASSERT_EQ(app.run(), 0);
  driver.join();

  ASSERT_TRUE(results.handle) << results.handle.error();
  EXPECT_NE(*results.handle, 0u);
  // On X11 the native handle must be the X window id itself.
  EXPECT_EQ(*results.handle, results.gdk_xid);

  ASSERT_TRUE(results.inner) << results.inner.error();
  EXPECT_EQ(*results.inner, (PhysicalSize{640, 480}));
  ASSERT_TRUE(results.outer) << results.outer.error();
  // The outer size includes the decorations, so it is never smaller than the content.
  EXPECT_GE(results.outer->width, results.inner->width);
  EXPECT_GE(results.outer->height, results.inner->height);

  ASSERT_TRUE(results.monitor) << results.monitor.error();
  ASSERT_TRUE(results.monitor->has_value());
  const Monitor& monitor = **results.monitor;
  // The single monitor is the whole Xvfb screen at scale 1.
  EXPECT_EQ(monitor.bounds, (PhysicalRect{{0, 0}, kScreen}));
  EXPECT_EQ(monitor.scale_factor, 1.0);
  EXPECT_GT(monitor.work_area.size.width, 0u);
  EXPECT_GT(monitor.work_area.size.height, 0u);
  EXPECT_GE(monitor.work_area.position.x, monitor.bounds.position.x);
  EXPECT_GE(monitor.work_area.position.y, monitor.bounds.position.y);
  EXPECT_LE(monitor.work_area.position.x + static_cast<std::int32_t>(monitor.work_area.size.width),
            monitor.bounds.position.x + static_cast<std::int32_t>(monitor.bounds.size.width));
  EXPECT_LE(monitor.work_area.position.y + static_cast<std::int32_t>(monitor.work_area.size.height),
            monitor.bounds.position.y + static_cast<std::int32_t>(monitor.bounds.size.height));

  // Placement at creation centres the outer frame within the work area, not the full bounds.
  EXPECT_EQ(results.placed, centred(monitor.work_area, *results.outer)) << "centred when created";
  EXPECT_EQ(results.resized, (PhysicalSize{500, 400}));
  EXPECT_EQ(results.clamped, (PhysicalSize{400, 300}));
  EXPECT_EQ(results.refitted, (PhysicalSize{900, 700}));
  EXPECT_EQ(results.recentred, centred(monitor.work_area, {900, 700}));
  ASSERT_FALSE(results.unknown);
  EXPECT_EQ(results.unknown.error(), "window nope is gone");
}

// Queries are made from the set-up hook while the hidden window is still unrealised. The handle
// and monitor fail, but the inner size is answered, 800 x 600 when the configuration sets no size.
TEST(WindowQueries, AWindowNotShownHasNoHandleYet) {
  WindowConfig config;
  config.visible = false;
  Harness app(start_page("<!doctype html>"), config);
  // Starts as a value, so the failed assertion proves the call replaced it with an error.
  std::expected<NativeHandle, std::string> handle = NativeHandle{1};
  std::expected<std::optional<Monitor>, std::string> monitor;
  std::expected<PhysicalSize, std::string> inner;
  app.builder.setup([&](AppHandle handle_of_app) -> std::expected<void, std::string> {
    const Window window = *handle_of_app.get_window("main");
    handle = window.native_handle();
    monitor = window.current_monitor();
    inner = window.inner_size();
    handle_of_app.exit(0);
    return {};
  });
  ASSERT_EQ(app.run(), 0);
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error(), "window main is not realised");
  ASSERT_FALSE(monitor);
  EXPECT_EQ(monitor.error(), "window main is not realised");
  ASSERT_TRUE(inner) << inner.error();
  EXPECT_EQ(*inner, (PhysicalSize{800, 600}));
}

TEST(Windows, TakeTheirTitleIconAndResizabilityFromTheConfiguration) {
  // 2 x 2 pixels: red, green, blue, half-transparent white.
  static constexpr std::uint8_t kPixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  // With no title, this window is found under the framework's own title "Webview App".
  WindowConfig plain;  // no title: the framework's own
  plain.label = "plain";
  plain.resizable = false;
  plain.width = 320;
  plain.height = 240;
  WindowConfig titled;
  titled.label = "titled";
  titled.title = "Titled";
  Harness app(start_page("<!doctype html>"), plain);
  app.context.config.app.windows.push_back(titled);
  // Sixteen bytes of RGBA, four per pixel, for 2 x 2 pixels; both windows take this one icon from
  // the context.
  app.context.window_icon = {kPixels, 2, 2};

  struct Seen {
    bool found = false;
    bool resizable = true;
    std::vector<std::uint8_t> icon;
    int width = 0, height = 0;
  };
  // operator[] creates an entry even for a window that is not found, leaving `found` false for the
  // assertions to catch.
  std::map<std::string, Seen> seen;
  std::vector<std::string> labels;
  app.builder.setup([&](AppHandle handle) -> std::expected<void, std::string> {
    labels = handle.window_labels();
    for (const char* title : {"Webview App", "Titled"}) {
      GtkWindow* window = find_toplevel(GTK_TYPE_WINDOW, title);
      Seen& s = seen[title];
      if (!window) continue;
      s.found = true;
      s.resizable = gtk_window_get_resizable(window);
      gtk_window_get_size(window, &s.width, &s.height);
      // Only a 2-pixel-wide icon is read. Each row copies 8 bytes (2 pixels × 4 bytes) and skips
      // the stride's padding, so the bytes compare one for one with kPixels.
      if (GdkPixbuf* icon = gtk_window_get_icon(window); icon && gdk_pixbuf_get_width(icon) == 2) {
        const guint8* bytes = gdk_pixbuf_read_pixels(icon);
        const int stride = gdk_pixbuf_get_rowstride(icon);
        for (int row = 0; row < 2; ++row) s.icon.insert(s.icon.end(), bytes + row * stride, bytes + row * stride + 8);
      }
    }
    handle.exit(0);
    return {};
  });
  ASSERT_EQ(app.run(), 0);
  // Labels come back in the order the configuration lists the windows.
  EXPECT_EQ(labels, (std::vector<std::string>{"plain", "titled"}));
  const std::vector<std::uint8_t> icon(std::begin(kPixels), std::end(kPixels));
  ASSERT_TRUE(seen["Webview App"].found);
  EXPECT_FALSE(seen["Webview App"].resizable);
  EXPECT_EQ(seen["Webview App"].width, 320);
  EXPECT_EQ(seen["Webview App"].height, 240);
  EXPECT_EQ(seen["Webview App"].icon, icon);
  ASSERT_TRUE(seen["Titled"].found);
  EXPECT_TRUE(seen["Titled"].resizable);
  EXPECT_EQ(seen["Titled"].icon, icon);
}

// A 4 x 4 icon needs 64 bytes but gets 16, so build fails before any loop runs.
TEST(Windows, AnIconThatDoesNotFillItsSizeIsRefused) {
  static constexpr std::uint8_t kPixels[16] = {};
  Harness app(start_page("<!doctype html>"));
  app.context.window_icon = {kPixels, 4, 4};
  auto built = app.builder.build(std::move(app.context));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "window main could not be created: the window icon's pixels do not fill its size");
}

// The only window is destroyed on the main thread, posted from the set-up hook. The handle is kept
// so the app can still be queried after run has returned.
TEST(Windows, ClosingTheLastWindowEndsTheLoop) {
  Harness app(start_page("<!doctype html>"));
  std::optional<AppHandle> handle;
  app.builder.setup([&](AppHandle h) -> std::expected<void, std::string> {
    handle = h;
    h.post_to_main([] { gtk_widget_destroy(GTK_WIDGET(find_toplevel(GTK_TYPE_WINDOW))); });
    return {};
  });
  ASSERT_EQ(app.run(), 0);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(handle->window_labels().empty());
  EXPECT_FALSE(handle->get_window("main"));
}

}  // namespace
}  // namespace webview::gtk::testing
