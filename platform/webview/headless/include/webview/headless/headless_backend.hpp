#pragma once
// An in-memory backend: windows, monitors, dialogs and the event loop, driven
// by tests without a display. It holds callers to the threading contract: a
// call reserved for the main thread that comes from another ends the process
// with a message.
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "webview/backend.hpp"
#include "webview/builder.hpp"

namespace webview::headless {

// How a window behaves; tests change it to reach the failure paths.
struct WindowScript {
  std::optional<Monitor> monitor;       // none: placed outside every monitor
  PhysicalSize frame{16, 39};           // outer minus content
  double scale_factor = 1.0;
  bool native_handle_fails = false;
  bool monitor_query_fails = false;
  bool size_query_fails = false;
  bool resize_fails = false;
  bool center_fails = false;
};

struct WindowState {
  WindowConfig config;
  WindowScript script;
  PhysicalSize inner;
  std::optional<PhysicalPosition> position;
  std::vector<PhysicalSize> resize_requests;
  int center_requests = 0;
  int reloads = 0;
  std::vector<std::string> evaluated_scripts;
  std::vector<std::string> init_scripts;
  NativeHandle handle = 0;
};

struct Reply {
  bool ok = false;
  Json value;
};

struct Call {
  std::string command;
  Json args = Json::object();
  std::string window = "main";
  std::string webview = "main";
  Origin origin = Origin::local();
};

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();

  // Test driver; any thread.
  std::future<Reply> invoke(Call call);
  Reply invoke_and_wait(Call call);
  void set_default_window_script(WindowScript script);
  void set_window_script(std::string_view label, WindowScript script);
  std::optional<WindowState> window(std::string_view label) const;
  // Closes the window as its user would; the app hears of it.
  void close_window(std::string_view label);
  std::optional<int> exit_code() const;
  BackendHost* host() const { return host_; }

  // Dialogs and shares wait until a test answers them, oldest first.
  std::vector<MessageDialogOptions> pending_messages() const;
  std::vector<FileDialogOptions> pending_file_dialogs() const;
  std::vector<ShareRequest> pending_shares() const;
  bool wait_for_dialogs(std::size_t count, std::chrono::milliseconds timeout) const;
  bool answer_message(MessageAnswer answer);
  bool answer_file_dialog(std::optional<std::vector<DialogLocation>> answer);
  bool close_share();

  // Backend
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
  void show_message(const MessageDialogOptions& options,
                    std::move_only_function<void(MessageAnswer)> done) override;
  void show_file_dialog(const FileDialogOptions& options,
                        std::move_only_function<void(std::optional<std::vector<DialogLocation>>)> done) override;
  void show_share(const ShareRequest& request, std::move_only_function<void()> done) override;

 private:
  WindowState* find(std::string_view label);
  void require_main_thread(std::string_view call) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<std::move_only_function<void()>> queue_;
  std::optional<int> exit_code_;
  std::thread::id main_thread_;
  BackendHost* host_ = nullptr;
  WindowScript default_script_;
  std::map<std::string, WindowScript, std::less<>> scripts_;
  std::map<std::string, WindowState, std::less<>> windows_;
  NativeHandle next_handle_ = 0x1001;
  std::deque<std::pair<MessageDialogOptions, std::move_only_function<void(MessageAnswer)>>> messages_;
  std::deque<std::pair<FileDialogOptions, std::move_only_function<void(std::optional<std::vector<DialogLocation>>)>>>
      file_dialogs_;
  std::deque<std::pair<ShareRequest, std::move_only_function<void()>>> shares_;
};

// Builds an app on a loop thread of its own (its main thread) and runs it
// there until stopped.
class RunningApp {
 public:
  // Sets `backend` on `builder` and builds with `context`; `builder` is done
  // with once this returns.
  static std::expected<std::unique_ptr<RunningApp>, std::string> start(
      Builder& builder, GeneratedContext context,
      std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>());
  ~RunningApp();

  AppHandle handle() const { return *handle_; }
  HeadlessBackend& backend() const { return *backend_; }
  // Ends the loop (unless the app ended it) and returns its exit code.
  int stop();

 private:
  RunningApp() = default;
  std::shared_ptr<HeadlessBackend> backend_;
  std::optional<AppHandle> handle_;
  std::thread thread_;
  std::future<int> exit_;
};

}  // namespace webview::headless
