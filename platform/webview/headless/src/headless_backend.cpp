/*
 * Implements the in-memory backend. One mutex guards the work queue, windows, window scripts and
 * pending dialogs, and one condition variable wakes both the loop and tests waiting for dialogs.
 * run_loop records its thread as the main thread and runs posted work in order, releasing the lock
 * during each item, until quit has set an exit code and the queue is empty. Driver calls such as
 * invoke, dialog answers and close_window reach the host only by posting work, so the host always
 * hears on the loop thread. RunningApp builds and runs the app on a thread of its own, which
 * thereby becomes the main thread.
 */
#include "webview/headless/headless_backend.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace webview::headless {
namespace {

// Every per-window query answers with this once its label is not in windows_, for example after
// close_window.
std::unexpected<std::string> no_window(std::string_view label) {
  return std::unexpected("window " + std::string(label) + " is gone");
}

// Bounds are 2560 x 1440, and the work area is the top 1400 rows, so centring works inside a
// smaller area than the bounds.
Monitor default_monitor() {
  Monitor m;
  m.name = "headless-0";
  m.bounds = {{0, 0}, {2560, 1440}};
  m.work_area = {{0, 0}, {2560, 1400}};
  return m;
}

// A call the backend takes on the main thread only came from another: a
// threading fault, which must not pass a test quietly.
[[noreturn]] void off_main_thread(std::string_view call) {
  // The message goes straight to stderr with write, because abort does not flush stdio buffers.
  const std::string line = "headless backend: " + std::string(call) + " called off the main thread\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  std::abort();
}

// Rounds to nearest, half away from zero: 800 at scale 1.25 gives 1000, and 333 at 1.5 gives 500.
std::uint32_t to_physical(double logical, double scale) {
  return static_cast<std::uint32_t>(std::lround(logical * scale));
}

}  // namespace

// Each window created before a test replaces the default script therefore has a monitor and can be
// centred.
HeadlessBackend::HeadlessBackend() { default_script_.monitor = default_monitor(); }

// The promise is shared because both the posted work and the reply callback hold it, and the
// callback may outlive the work item. host_ is read when the work runs on the loop thread, not
// when it is posted. The future gets a value only when the host calls the reply callback.
std::future<Reply> HeadlessBackend::invoke(Call call) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto reply = promise->get_future();
  post([this, promise, call = std::move(call)]() mutable {
    host_->handle_invocation({std::move(call.command), std::move(call.args), std::move(call.window),
                              std::move(call.webview), std::move(call.origin),
                              [promise](bool ok, Json value) { promise->set_value({ok, std::move(value)}); }});
  });
  return reply;
}

Reply HeadlessBackend::invoke_and_wait(Call call) { return invoke(std::move(call)).get(); }

void HeadlessBackend::set_default_window_script(WindowScript script) {
  std::lock_guard lock(mutex_);
  default_script_ = std::move(script);
}

// Updates a window that already exists and also stores the script, so a later create_window with
// this label picks it up.
void HeadlessBackend::set_window_script(std::string_view label, WindowScript script) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.script = script;
  scripts_.insert_or_assign(std::string(label), std::move(script));
}

// Returns a copy taken under the lock, so a test can read it while the loop keeps changing the
// live state.
std::optional<WindowState> HeadlessBackend::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

// The window is erased first, so queries fail at once. window_closed is then posted so the host
// hears on the main thread. An unknown label does nothing and posts nothing.
void HeadlessBackend::close_window(std::string_view label) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    windows_.erase(it);
  }
  post([this, label = std::string(label)] { host_->window_closed(label); });
}

std::optional<int> HeadlessBackend::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::vector<MessageDialogOptions> HeadlessBackend::pending_messages() const {
  std::lock_guard lock(mutex_);
  std::vector<MessageDialogOptions> out;
  for (const auto& [options, done] : messages_) out.push_back(options);
  return out;
}

std::vector<FileDialogOptions> HeadlessBackend::pending_file_dialogs() const {
  std::lock_guard lock(mutex_);
  std::vector<FileDialogOptions> out;
  for (const auto& [options, done] : file_dialogs_) out.push_back(options);
  return out;
}

std::vector<ShareRequest> HeadlessBackend::pending_shares() const {
  std::lock_guard lock(mutex_);
  std::vector<ShareRequest> out;
  for (const auto& [request, done] : shares_) out.push_back(request);
  return out;
}

// Counts all three kinds of dialog together; the show_* calls notify, and false means the timeout
// passed first.
bool HeadlessBackend::wait_for_dialogs(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [&] { return messages_.size() + file_dialogs_.size() + shares_.size() >= count; });
}

// The lock is released before post because post takes the same non-recursive mutex. The answer is
// delivered on the loop thread, oldest dialog first.
bool HeadlessBackend::answer_message(MessageAnswer answer) {
  std::unique_lock lock(mutex_);
  if (messages_.empty()) return false;
  auto done = std::move(messages_.front().second);
  messages_.pop_front();
  lock.unlock();
  post([done = std::move(done), answer]() mutable { done(answer); });
  return true;
}

bool HeadlessBackend::answer_file_dialog(std::optional<std::vector<DialogLocation>> answer) {
  std::unique_lock lock(mutex_);
  if (file_dialogs_.empty()) return false;
  auto done = std::move(file_dialogs_.front().second);
  file_dialogs_.pop_front();
  lock.unlock();
  post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
  return true;
}

bool HeadlessBackend::close_share() {
  std::unique_lock lock(mutex_);
  if (shares_.empty()) return false;
  auto done = std::move(shares_.front().second);
  shares_.pop_front();
  lock.unlock();
  // The share's completion callback itself is the posted work.
  post(std::move(done));
  return true;
}

std::expected<void, std::string> HeadlessBackend::initialize(BackendHost& host) {
  std::lock_guard lock(mutex_);
  host_ = &host;
  main_thread_ = std::this_thread::get_id();
  return {};
}

// The page's post does nothing, so tests reach the host through invoke instead.
std::string HeadlessBackend::transport_script() const {
  return "window.__WEBVIEW_IPC__ = { post: function (message) {} };";
}

// The main-thread check comes before the lock because is_main_thread takes the same mutex.
std::expected<void, std::string> HeadlessBackend::create_window(const WindowSpec& spec) {
  require_main_thread("create_window");
  std::lock_guard lock(mutex_);
  // A label already in use is refused, leaving the existing window untouched.
  if (windows_.contains(spec.config->label))
    return std::unexpected("a window labelled " + spec.config->label + " already exists");
  WindowState state;
  state.config = *spec.config;
  auto script = scripts_.find(spec.config->label);
  // A script stored for this label wins; otherwise the current default is copied.
  state.script = script == scripts_.end() ? default_script_ : script->second;
  // The inner size is the configured logical size times the script's scale, for example 800 x 600
  // at 1.5 giving 1200 x 900.
  state.inner = {to_physical(spec.config->width, state.script.scale_factor),
                 to_physical(spec.config->height, state.script.scale_factor)};
  state.init_scripts = spec.init_scripts;
  // Each window gets the next handle, one higher than the last, so handles never repeat within a
  // backend.
  state.handle = next_handle_++;
  windows_.emplace(spec.config->label, std::move(state));
  return {};
}

// Work runs without the lock, so it can post, quit or query, all of which lock mutex_. Work queued
// before or after quit still runs, because the loop returns only when the queue is empty.
std::expected<int, std::string> HeadlessBackend::run_loop() {
  std::unique_lock lock(mutex_);
  main_thread_ = std::this_thread::get_id();
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || exit_code_; });
    if (queue_.empty()) return *exit_code_;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

void HeadlessBackend::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first code wins; later quit calls, including RunningApp::stop's, leave it unchanged.
    if (!exit_code_) exit_code_ = code;
  }
  changed_.notify_all();
}

void HeadlessBackend::post(std::move_only_function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  changed_.notify_all();
}

bool HeadlessBackend::is_main_thread() const {
  std::lock_guard lock(mutex_);
  // Locked because run_loop writes main_thread_ from another thread than initialize's.
  return std::this_thread::get_id() == main_thread_;
}

void HeadlessBackend::require_main_thread(std::string_view call) const {
  if (!is_main_thread()) off_main_thread(call);
}

std::vector<std::string> HeadlessBackend::window_labels() const {
  require_main_thread("window_labels");
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, state] : windows_) labels.push_back(label);
  return labels;
}

WindowState* HeadlessBackend::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

std::expected<NativeHandle, std::string> HeadlessBackend::native_handle(std::string_view label) {
  require_main_thread("native_handle");
  std::lock_guard lock(mutex_);
  WindowState* w = find(label);
  if (!w) return no_window(label);
  if (w->script.native_handle_fails) return std::unexpected(std::string("the window has no native handle"));
  return w->handle;
}

std::expected<PhysicalSize, std::string> HeadlessBackend::outer_size(std::string_view label) {
  require_main_thread("outer_size");
  std::lock_guard lock(mutex_);
  WindowState* w = find(label);
  if (!w) return no_window(label);
  if (w->script.size_query_fails) return std::unexpected(std::string("the window size is unknown"));
  // With the default 16 x 39 frame, an inner size of 800 x 600 gives 816 x 639.
  return PhysicalSize{w->inner.width + w->script.frame.width, w->inner.height + w->script.frame.height};
}

std::expected<PhysicalSize, std::string> HeadlessBackend::inner_size(std::string_view label) {
  require_main_thread("inner_size");
  std::lock_guard lock(mutex_);
  WindowState* w = find(label);
  if (!w) return no_window(label);
  if (w->script.size_query_fails) return std::unexpected(std::string("the window size is unknown"));
  return w->inner;
}

std::expected<std::optional<Monitor>, std::string> HeadlessBackend::current_monitor(std::string_view label) {
  require_main_thread("current_monitor");
  std::lock_guard lock(mutex_);
  WindowState* w = find(label);
  if (!w) return no_window(label);
  if (w->script.monitor_query_fails) return std::unexpected(std::string("the monitor is unknown"));
  return w->script.monitor;
}

std::expected<void, std::string> HeadlessBackend::set_size(std::string_view label, PhysicalSize size) {
  require_main_thread("set_size");
  std::lock_guard lock(mutex_);
  WindowState* w = find(label);
  if (!w) return no_window(label);
  // The request is recorded before a scripted refusal, so tests see every attempt.
  w->resize_requests.push_back(size);
  if (w->script.resize_fails) return std::unexpected(std::string("the window refused the size"));
  w->inner = size;
  return {};
}

std::expected<void, std::string> HeadlessBackend::center(std::string_view label) {
  require_main_thread("center");
  std::lock_guard lock(mutex_);
  WindowState* w = find(label);
  if (!w) return no_window(label);
  // The request is counted even when it fails; without a monitor there is no work area to centre
  // in.
  ++w->center_requests;
  if (w->script.center_fails || !w->script.monitor) return std::unexpected(std::string("the window cannot be centred"));
  const auto& area = w->script.monitor->work_area;
  // Sizes are widened to 64 bits, so an outer size larger than the area gives a negative offset.
  // Example: work area 2560 x 1400 and outer 816 x 639 give (872, 380).
  const auto outer_w = static_cast<std::int64_t>(w->inner.width + w->script.frame.width);
  const auto outer_h = static_cast<std::int64_t>(w->inner.height + w->script.frame.height);
  w->position = PhysicalPosition{
      static_cast<std::int32_t>(area.position.x + (static_cast<std::int64_t>(area.size.width) - outer_w) / 2),
      static_cast<std::int32_t>(area.position.y + (static_cast<std::int64_t>(area.size.height) - outer_h) / 2)};
  return {};
}

std::expected<void, std::string> HeadlessBackend::reload(std::string_view label) {
  require_main_thread("reload");
  {
    std::lock_guard lock(mutex_);
    WindowState* w = find(label);
    if (!w) return no_window(label);
    // The count is raised under the lock, which is released before post takes it again.
    ++w->reloads;
  }
  // The new document commits later, as a real view's does.
  post([this, label = std::string(label)] { host_->document_committed(label); });
  return {};
}

std::expected<void, std::string> HeadlessBackend::evaluate_script(std::string_view label, std::string_view script) {
  require_main_thread("evaluate_script");
  std::lock_guard lock(mutex_);
  WindowState* w = find(label);
  if (!w) return no_window(label);
  // Scripts are only recorded, never run.
  w->evaluated_scripts.emplace_back(script);
  return {};
}

// The dialog waits with its callback until a test answers it; the notify wakes wait_for_dialogs.
void HeadlessBackend::show_message(const MessageDialogOptions& options,
                                   std::move_only_function<void(MessageAnswer)> done) {
  require_main_thread("show_message");
  {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(options, std::move(done));
  }
  changed_.notify_all();
}

void HeadlessBackend::show_file_dialog(
    const FileDialogOptions& options,
    std::move_only_function<void(std::optional<std::vector<DialogLocation>>)> done) {
  require_main_thread("show_file_dialog");
  {
    std::lock_guard lock(mutex_);
    file_dialogs_.emplace_back(options, std::move(done));
  }
  changed_.notify_all();
}

void HeadlessBackend::show_share(const ShareRequest& request, std::move_only_function<void()> done) {
  require_main_thread("show_share");
  {
    std::lock_guard lock(mutex_);
    shares_.emplace_back(request, std::move(done));
  }
  changed_.notify_all();
}

std::expected<std::unique_ptr<RunningApp>, std::string> RunningApp::start(
    Builder& builder, GeneratedContext context, std::shared_ptr<HeadlessBackend> backend) {
  // The backend is kept before the builder takes its copy, so backend() stays valid for the app's
  // lifetime.
  std::unique_ptr<RunningApp> running(new RunningApp());
  running->backend_ = backend;
  builder.backend(std::move(backend));
  auto built = std::make_shared<std::promise<std::expected<AppHandle, std::string>>>();
  auto built_future = built->get_future();
  std::promise<int> exited;
  running->exit_ = exited.get_future();
  // Built on the loop thread, its main thread; `builder` is used only until
  // `built` is set, which this call waits for.
  running->thread_ = std::thread([&builder, context = std::move(context), built, exited = std::move(exited)]() mutable {
    auto app = builder.build(std::move(context));
    if (!app) {
      built->set_value(std::unexpected(app.error()));
      exited.set_value(-1);
      return;
    }
    built->set_value(app->handle());
    auto code = app->run_loop();
    // A loop that fails reports -1 as the exit code.
    exited.set_value(code ? *code : -1);
  });
  auto handle = built_future.get();
  if (!handle) {
    running->thread_.join();
    return std::unexpected(handle.error());
  }
  running->handle_ = *handle;
  return running;
}

int RunningApp::stop() {
  // Once stopped, exit_.get() has consumed the future, so a second stop returns -1.
  if (!thread_.joinable()) return exit_.valid() ? exit_.get() : -1;
  // Quitting with 0 does not change a code the app already set, since the first code wins.
  backend_->quit(0);
  thread_.join();
  return exit_.get();
}

RunningApp::~RunningApp() {
  // The thread is joined before the backend and future members are destroyed.
  if (thread_.joinable()) stop();
}

}  // namespace webview::headless
