/*
 * Implements the AppHandle methods that reach shared app state, app folders and the backend.
 * Anything that touches the backend runs on the main thread: dialogs and shares go through
 * with_backend, which runs them there at once or posts them. The blocking dialog forms wait on a
 * promise that the posted callback fulfils, so they refuse to run on the main thread. Folder
 * queries append the app identifier to a system base folder and pass its errors through.
 */
#include "webview/app.hpp"

#include <algorithm>
#include <future>

#include "app_state.hpp"
#include "system/known_folders.hpp"

namespace webview {
namespace {

// Base errors pass through unchanged; an empty identifier is an error, so the shared base folder
// itself is never returned.
std::expected<std::filesystem::path, std::string> under_identifier(
    std::expected<std::filesystem::path, std::string> base, const Config& config) {
  if (!base) return base;
  if (config.identifier.empty()) return std::unexpected(std::string("the app identifier is empty"));
  return *base / config.identifier;
}

// Shows a dialog from a thread other than the main one and waits for the answer.
template <class Answer, class Show>
std::expected<Answer, std::string> wait_for_dialog(const AppHandle& app, Show show) {
  // The dialog is shown by work posted to the main thread, so waiting there would block the loop
  // that must run it and get would never return.
  if (app.on_main_thread())
    return std::unexpected(std::string("a dialog cannot be awaited on the main thread"));
  // The callback holds the promise through a shared pointer, keeping it alive wherever the
  // callback runs; get blocks until the callback supplies the answer.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  show([promise](Answer a) { promise->set_value(std::move(a)); });
  return answer.get();
}

// Runs `work` with the backend on the main thread: at once when already there.
void with_backend(const std::shared_ptr<detail::AppState>& state, std::move_only_function<void(Backend&)> work) {
  // On the main thread, work runs inline before this returns; otherwise the queued task keeps
  // state alive through its shared pointer.
  if (state->backend->is_main_thread()) return work(*state->backend);
  state->backend->post([state, work = std::move(work)]() mutable { work(*state->backend); });
}

}  // namespace

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  auto labels = window_labels();
  // Only a label that exists at this moment gets a handle.
  if (std::find(labels.begin(), labels.end(), label) == labels.end()) return std::nullopt;
  return Window(state_, std::string(label));
}

std::vector<std::string> AppHandle::window_labels() const {
  return run_on_main([this] { return state_->backend->window_labels(); });
}

const Config& AppHandle::config() const { return state_->context.config; }
const ProductInfo& AppHandle::package_info() const { return state_->context.product_info; }
const AssetProvider& AppHandle::assets() const { return *state_->context.assets; }
ResourceTable& AppHandle::resources() const { return state_->resources; }
BodyChannel& AppHandle::body_channel() const { return *state_->bodies; }

std::expected<std::filesystem::path, std::string> AppHandle::app_data_dir() const {
  return under_identifier(sys::roaming_app_data_dir(), config());
}

std::expected<std::filesystem::path, std::string> AppHandle::app_local_data_dir() const {
  return under_identifier(sys::local_app_data_dir(), config());
}

// Logs live in a "logs" folder inside the local data folder, which shares its errors.
std::expected<std::filesystem::path, std::string> AppHandle::app_log_dir() const {
  auto local = app_local_data_dir();
  if (!local) return local;
  return *local / "logs";
}

std::expected<MessageAnswer, std::string> AppHandle::show_message(const MessageDialogOptions& options) const {
  // Blocks the calling thread until the callback form below answers.
  return wait_for_dialog<MessageAnswer>(*this, [&](auto done) { show_message(options, std::move(done)); });
}

std::expected<std::optional<std::vector<DialogLocation>>, std::string> AppHandle::show_file_dialog(
    const FileDialogOptions& options) const {
  return wait_for_dialog<std::optional<std::vector<DialogLocation>>>(
      *this, [&](auto done) { show_file_dialog(options, std::move(done)); });
}

void AppHandle::show_message(MessageDialogOptions options, std::move_only_function<void(MessageAnswer)> done) const {
  // Options and callback are moved into the task, since it may run on the main thread after this
  // call has returned.
  with_backend(state_, [options = std::move(options), done = std::move(done)](Backend& b) mutable {
    b.show_message(options, std::move(done));
  });
}

void AppHandle::show_file_dialog(FileDialogOptions options,
                                 std::move_only_function<void(std::optional<std::vector<DialogLocation>>)> done) const {
  with_backend(state_, [options = std::move(options), done = std::move(done)](Backend& b) mutable {
    b.show_file_dialog(options, std::move(done));
  });
}

void AppHandle::show_share(ShareRequest request, std::move_only_function<void()> done) const {
  with_backend(state_, [request = std::move(request), done = std::move(done)](Backend& b) mutable {
    b.show_share(request, std::move(done));
  });
}

void AppHandle::run_in_page(PageRef page, std::string script) const {
  // Always queued, so it comes after what the caller has queued before.
  state_->backend->post([state = state_, page = std::move(page), script = std::move(script)] {
    // A page whose window has moved to another document since page was taken gets no script; the
    // evaluation's result is discarded.
    if (state->document_of(page.window) != page.document) return;
    (void)state->backend->evaluate_script(page.window, script);
  });
}

void AppHandle::exit(int code) const { state_->backend->quit(code); }

bool AppHandle::on_main_thread() const { return state_->backend->is_main_thread(); }

void AppHandle::post_to_main(std::move_only_function<void()> work) const {
  state_->backend->post(std::move(work));
}

}  // namespace webview
