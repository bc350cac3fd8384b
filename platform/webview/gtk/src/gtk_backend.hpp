/*
 * Declares the GTK backend. It is built uninitialised, becomes usable after initialize, and owns
 * the GLib loop, the shared web context and the open windows by label.
 */
#pragma once
// The framework's backend on GTK 3 and WebKitGTK 4.1.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app_scheme.hpp"
#include "native_window.hpp"
#include "webview/backend.hpp"

namespace webview::gtk {

class GtkBackend final : public Backend {
 public:
  GtkBackend();
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;
  ~GtkBackend() override;

  std::expected<void, std::string> initialize(BackendHost& host) override;
  std::string transport_script() const override;
  std::expected<void, std::string> create_window(const WindowSpec& spec) override;
  std::expected<int, std::string> run_loop() override;

  void quit(int code) override;
  void post(std::move_only_function<void()> work) override;
  bool is_main_thread() const override;

  std::vector<std::string> window_labels() const override;
  std::expected<NativeHandle, std::string> native_handle(std::string_view label) override;
  std::expected<PhysicalSize, std::string> outer_size(std::string_view label) override;
  std::expected<PhysicalSize, std::string> inner_size(std::string_view label) override;
  std::expected<std::optional<Monitor>, std::string> current_monitor(std::string_view label) override;
  std::expected<void, std::string> set_size(std::string_view label, PhysicalSize size) override;
  std::expected<void, std::string> center(std::string_view label) override;
  std::expected<void, std::string> reload(std::string_view label) override;
  std::expected<void, std::string> evaluate_script(std::string_view label, std::string_view script) override;

  void show_message(const MessageDialogOptions& options, std::move_only_function<void(MessageAnswer)> done) override;
  void show_file_dialog(const FileDialogOptions& options,
                        std::move_only_function<void(std::optional<std::vector<DialogLocation>>)> done) override;
  void show_share(const ShareRequest& request, std::move_only_function<void()> done) override;

 private:
  NativeWindow* find(std::string_view label);
  GtkWindow* parent_window(const std::optional<std::string>& label);
  // A static function, because GTK calls it through a C pointer; the gpointer is the backend
  // itself.
  static void on_window_destroyed(GtkWidget* widget, gpointer backend);

  // Null until initialize succeeds; every call that needs the display checks it.
  BackendHost* host_ = nullptr;
  std::thread::id main_thread_;
  // Shared by all windows and released in the destructor.
  WebKitWebContext* web_context_ = nullptr;
  std::shared_ptr<HostGate> gate_;
  // Created in the constructor and owned here; quit's posted work takes a reference of its own.
  GMainLoop* loop_;
  // Held by shared_ptr because the bridge's reply sinks keep weak references to a window.
  std::map<std::string, std::shared_ptr<NativeWindow>, std::less<>> windows_;

  // Guards exit_code_, because quit may be called from any thread.
  mutable std::mutex quit_mutex_;
  std::optional<int> exit_code_;
};

}  // namespace webview::gtk
