#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "webview/body_channel.hpp"
#include "webview/resources.hpp"
#include "webview/window.hpp"

namespace webview {

struct Config;
struct ProductInfo;
class AssetProvider;
struct MessageDialogOptions;
struct FileDialogOptions;
struct DialogLocation;
struct ShareRequest;
enum class MessageAnswer;

// A cloneable handle to the running app; every clone reaches the same app.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

  std::optional<Window> get_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;

  const Config& config() const;
  const ProductInfo& package_info() const;
  const AssetProvider& assets() const;
  // The resources pages refer to by id; they live as long as the app.
  ResourceTable& resources() const;
  // Bodies that pass to and from pages as bytes.
  BodyChannel& body_channel() const;

  // The app's folders: data (roaming), local data and logs, each under the
  // app identifier. Each may fail when the system's folder is unknown.
  std::expected<std::filesystem::path, std::string> app_data_dir() const;
  std::expected<std::filesystem::path, std::string> app_local_data_dir() const;
  std::expected<std::filesystem::path, std::string> app_log_dir() const;

  // Dialogs; these block the calling thread (never the main thread) until the
  // user answers, while the event loop goes on.
  std::expected<MessageAnswer, std::string> show_message(const MessageDialogOptions& options) const;
  std::expected<std::optional<std::vector<DialogLocation>>, std::string> show_file_dialog(
      const FileDialogOptions& options) const;

  // The same from any thread without waiting: the main thread shows the
  // dialog, and `done` gets the answer there once the user gives it.
  void show_message(MessageDialogOptions options, std::move_only_function<void(MessageAnswer)> done) const;
  void show_file_dialog(FileDialogOptions options,
                        std::move_only_function<void(std::optional<std::vector<DialogLocation>>)> done) const;
  // The system's share sheet, or the dialog standing in for it; `done` runs
  // on the main thread once it is closed.
  void show_share(ShareRequest request, std::move_only_function<void()> done) const;

  // Runs `script` in `page` without waiting, from any thread; a page that is
  // no longer its window's document by then misses it.
  void run_in_page(PageRef page, std::string script) const;

  // Ends the event loop; the process then exits with `code`.
  void exit(int code) const;

  bool on_main_thread() const;
  void post_to_main(std::move_only_function<void()> work) const;

  // Runs `f` on the main thread and returns its result; runs it at once when
  // already there.
  template <class F>
  auto run_on_main(F f) const -> std::invoke_result_t<F&>;

  const std::shared_ptr<detail::AppState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::AppState> state_;
};

template <class F>
auto AppHandle::run_on_main(F f) const -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (on_main_thread()) return f();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  post_to_main([promise, f = std::move(f)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        promise->set_value();
      } else {
        promise->set_value(f());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future.get();
}

}  // namespace webview
