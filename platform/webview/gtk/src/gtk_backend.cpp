/*
 * Implements the framework's backend on GTK and WebKitGTK. initialize opens the display, records
 * the calling thread as the main thread and builds one web context with the app and body schemes,
 * which every window then shares. create_window opens native windows and keeps them by label, and
 * their GTK "destroy" signal removes them again, tells the host and ends the loop after the last
 * one. run_loop blocks in the GLib loop until a posted quit stops it and then returns the first
 * exit code recorded. The per-window calls look the label up and fail with a "gone" error when it
 * is absent.
 */
#include "gtk_backend.hpp"

#include <algorithm>

#include "body_delivery.hpp"
#include "body_scheme.hpp"
#include "dialogs.hpp"
#include "ipc_bridge.hpp"
#include "main_loop.hpp"
#include "share_dialog.hpp"
#include "window_geometry.hpp"

namespace webview::gtk {
namespace {

// Shared error for a label with no open window; the label "main" gives "window main is gone".
std::unexpected<std::string> gone(std::string_view label) {
  return std::unexpected("window " + std::string(label) + " is gone");
}

}  // namespace

// The loop runs on the default context, which is the one post_to_main_loop queues on, so posted
// work and quit run inside run_loop.
GtkBackend::GtkBackend() : loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkBackend::~GtkBackend() {
  if (gate_) gate_->close();
  // GTK objects are let go on the main thread, wherever the last owner was.
  auto release = [windows = std::move(windows_), context = web_context_, loop = loop_, self = this]() mutable {
    for (auto& [label, window] : windows) {
      GtkWindow* gtk_window = window->window;
      g_signal_handlers_disconnect_by_data(gtk_window, self);
      // Dropping the backend's reference before the widget is destroyed lets NativeWindow's
      // destructor run first when this was its last owner.
      window.reset();
      gtk_widget_destroy(GTK_WIDGET(gtk_window));
    }
    if (context) g_object_unref(context);
    g_main_loop_unref(loop);
  };
  // Without host_, initialize never succeeded, so no main thread was recorded and no window
  // exists; teardown then runs inline.
  if (!host_ || is_main_thread()) release();
  else post_to_main_loop(std::move(release));
}

// Succeeds at most once. On failure host_ stays null, so a later call may retry. The context
// exists before the schemes are registered on it and before any window can use it.
std::expected<void, std::string> GtkBackend::initialize(BackendHost& host) {
  if (host_) return std::unexpected(std::string("the GTK backend is already initialised"));
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("GTK could not open a display"));
  host_ = &host;
  // The thread that initialises becomes the only one allowed to call run_loop.
  main_thread_ = std::this_thread::get_id();
  web_context_ = webkit_web_context_new();
  load_body_extension(web_context_);
  gate_ = register_app_scheme(web_context_, host);
  register_body_scheme(web_context_, host.body_channel());
  return {};
}

std::string GtkBackend::transport_script() const { return gtk::transport_script(); }

// Labels are unique; on any failure windows_ is left unchanged.
std::expected<void, std::string> GtkBackend::create_window(const WindowSpec& spec) {
  if (!host_) return std::unexpected(std::string("the GTK backend is not initialised"));
  const std::string& label = spec.config->label;
  if (windows_.contains(label)) return std::unexpected("a window labelled " + label + " already exists");
  auto window = open_native_window(spec, web_context_, *host_);
  if (!window) return std::unexpected(window.error());
  mark_body_owner(window->get()->view, label);
  deliver_bodies(window->get()->view, host_->body_channel());
  // The backend is the signal data, which is what the destructor disconnects by.
  g_signal_connect(window->get()->window, "destroy", G_CALLBACK(on_window_destroyed), this);
  windows_.emplace(label, std::move(*window));
  return {};
}

// Finds the entry by widget with a linear search; a widget with no entry, for example one the
// destructor already took out of the map, is ignored.
void GtkBackend::on_window_destroyed(GtkWidget* widget, gpointer data) {
  auto& backend = *static_cast<GtkBackend*>(data);
  auto it = std::find_if(backend.windows_.begin(), backend.windows_.end(),
                         [widget](const auto& entry) { return GTK_WIDGET(entry.second->window) == widget; });
  if (it == backend.windows_.end()) return;
  // Copied because the erase below frees the key that it->first refers to.
  const std::string label = it->first;
  backend.windows_.erase(it);
  backend.host_->window_closed(label);
  // The app ends with its last window.
  if (backend.windows_.empty()) backend.quit(0);
}

// Returns the code from the first quit, or 0 if none was recorded.
std::expected<int, std::string> GtkBackend::run_loop() {
  if (!host_) return std::unexpected(std::string("the GTK backend is not initialised"));
  if (!is_main_thread())
    return std::unexpected(std::string("the event loop must run on the thread that initialised the backend"));
  // An exit asked for earlier is queued behind the work posted before it,
  // which still runs.
  g_main_loop_run(loop_);
  std::lock_guard lock(quit_mutex_);
  return exit_code_.value_or(0);
}

// The first code wins. quit(3) followed by quit(0) makes run_loop return 3, and only the first
// call posts a stop.
void GtkBackend::quit(int code) {
  {
    std::lock_guard lock(quit_mutex_);
    if (exit_code_) return;
    exit_code_ = code;
  }
  // The posted work holds its own loop reference, so it stays valid even if the backend is
  // destroyed before the work runs.
  post_to_main_loop([loop = g_main_loop_ref(loop_)] {
    g_main_loop_quit(loop);
    g_main_loop_unref(loop);
  });
}

void GtkBackend::post(std::move_only_function<void()> work) { post_to_main_loop(std::move(work)); }

bool GtkBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Labels come out in the map's ascending order.
std::vector<std::string> GtkBackend::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

// The transparent comparator lets the lookup take a string_view without building a string.
NativeWindow* GtkBackend::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Null for no label or an unknown label, so the dialogs below then open without a parent.
GtkWindow* GtkBackend::parent_window(const std::optional<std::string>& label) {
  NativeWindow* window = label ? find(*label) : nullptr;
  return window ? window->window : nullptr;
}

std::expected<NativeHandle, std::string> GtkBackend::native_handle(std::string_view label) {
  NativeWindow* window = find(label);
  if (!window) return gone(label);
  return x11_window_id(*window);
}

std::expected<PhysicalSize, std::string> GtkBackend::outer_size(std::string_view label) {
  NativeWindow* window = find(label);
  if (!window) return gone(label);
  return frame_size(*window);
}

std::expected<PhysicalSize, std::string> GtkBackend::inner_size(std::string_view label) {
  NativeWindow* window = find(label);
  if (!window) return gone(label);
  return content_size(*window);
}

std::expected<std::optional<Monitor>, std::string> GtkBackend::current_monitor(std::string_view label) {
  NativeWindow* window = find(label);
  if (!window) return gone(label);
  return monitor_of(*window);
}

std::expected<void, std::string> GtkBackend::set_size(std::string_view label, PhysicalSize size) {
  NativeWindow* window = find(label);
  if (!window) return gone(label);
  resize_content(*window, size);
  return {};
}

std::expected<void, std::string> GtkBackend::center(std::string_view label) {
  NativeWindow* window = find(label);
  if (!window) return gone(label);
  return center_on_work_area(*window);
}

std::expected<void, std::string> GtkBackend::reload(std::string_view label) {
  NativeWindow* window = find(label);
  if (!window) return gone(label);
  webkit_web_view_reload(window->view);
  return {};
}

std::expected<void, std::string> GtkBackend::evaluate_script(std::string_view label, std::string_view script) {
  NativeWindow* window = find(label);
  if (!window) return gone(label);
  run_in_page(*window, script);
  return {};
}

void GtkBackend::show_message(const MessageDialogOptions& options, std::move_only_function<void(MessageAnswer)> done) {
  open_message_dialog(parent_window(options.parent), options, std::move(done));
}

void GtkBackend::show_file_dialog(const FileDialogOptions& options,
                                  std::move_only_function<void(std::optional<std::vector<DialogLocation>>)> done) {
  open_file_dialog(parent_window(options.parent), options, std::move(done));
}

void GtkBackend::show_share(const ShareRequest& request, std::move_only_function<void()> done) {
  show_share_dialog(parent_window(request.parent), request, std::move(done));
}

}  // namespace webview::gtk
