#pragma once
// What a windowing backend provides to the framework core, and what the core
// offers back. Window and dialog operations are called on the main thread only;
// plug-ins reach them through AppHandle and Window, which get there.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webview/assets.hpp"
#include "webview/body_channel.hpp"
#include "webview/config.hpp"
#include "webview/context.hpp"
#include "webview/dialog.hpp"
#include "webview/geometry.hpp"
#include "webview/invoke.hpp"
#include "webview/origin.hpp"
#include "webview/share.hpp"

namespace webview {

// A call as the page sent it, before routing.
struct IncomingInvocation {
  std::string command;
  Json args;
  std::string window_label;
  std::string webview_label;
  Origin origin;
  Resolver::Sink reply;  // may be called from any thread
};

// The core, as a backend sees it.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // Called on the main thread for every call a page makes.
  virtual void handle_invocation(IncomingInvocation call) = 0;
  // Answers a request of the app's own origin; safe on any thread.
  virtual std::expected<ServedAsset, std::string> serve(std::string_view path) const = 0;
  // The bodies pages fetch and post as bytes; shared, so a backend's request
  // handlers may keep it.
  virtual std::shared_ptr<BodyChannel> body_channel() const = 0;
  // Main thread: the window committed a new document, so the previous one
  // and what it started are gone.
  virtual void document_committed(std::string_view window_label) = 0;
  // Main thread: the window is gone, with its document.
  virtual void window_closed(std::string_view window_label) = 0;
};

struct WindowSpec {
  const WindowConfig* config = nullptr;
  const RgbaImage* icon = nullptr;
  // Injected at document start, in this order, into every page of the window.
  std::vector<std::string> init_scripts;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Once, on the thread that will run the loop (the main thread).
  virtual std::expected<void, std::string> initialize(BackendHost& host) = 0;
  // The script, injected first, that carries calls to the host and replies back
  // (defines window.__WEBVIEW_IPC__.post(message) and its reply entry point).
  virtual std::string transport_script() const = 0;

  virtual std::expected<void, std::string> create_window(const WindowSpec& spec) = 0;
  // Runs until quit(); returns the exit code.
  virtual std::expected<int, std::string> run_loop() = 0;

  // Any thread.
  virtual void quit(int code) = 0;
  virtual void post(std::move_only_function<void()> work) = 0;
  virtual bool is_main_thread() const = 0;

  // Main thread only.
  virtual std::vector<std::string> window_labels() const = 0;
  virtual std::expected<NativeHandle, std::string> native_handle(std::string_view label) = 0;
  virtual std::expected<PhysicalSize, std::string> outer_size(std::string_view label) = 0;
  virtual std::expected<PhysicalSize, std::string> inner_size(std::string_view label) = 0;
  virtual std::expected<std::optional<Monitor>, std::string> current_monitor(std::string_view label) = 0;
  virtual std::expected<void, std::string> set_size(std::string_view label, PhysicalSize size) = 0;
  virtual std::expected<void, std::string> center(std::string_view label) = 0;
  virtual std::expected<void, std::string> reload(std::string_view label) = 0;
  // Runs `script` in the window's page without waiting for its result.
  virtual std::expected<void, std::string> evaluate_script(std::string_view /*label*/, std::string_view /*script*/) {
    return std::unexpected(std::string("this backend cannot run scripts in a page"));
  }

  // Main thread only; the answer comes later through `done`, on the main
  // thread, while the loop keeps running.
  virtual void show_message(const MessageDialogOptions& options,
                            std::move_only_function<void(MessageAnswer)> done) = 0;
  virtual void show_file_dialog(const FileDialogOptions& options,
                                std::move_only_function<void(std::optional<std::vector<DialogLocation>>)> done) = 0;
  // The system's share sheet, or a dialog in its place where the desktop has
  // none; `done` runs once it is closed.
  virtual void show_share(const ShareRequest& request, std::move_only_function<void()> done) = 0;
};

}  // namespace webview
