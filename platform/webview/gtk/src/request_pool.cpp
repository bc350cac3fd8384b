#include "request_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "system/panic.hpp"

namespace webview::gtk {
namespace {

// Serving is unpacking from memory or reading a small file: two threads keep
// a big script from holding up the rest of the page.
constexpr int kRequestThreads = 2;

class RequestPool {
 public:
  RequestPool() {
    for (int i = 0; i < kRequestThreads; ++i) std::thread([this] { run(); }).detach();
  }

  void submit(std::move_only_function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::move_only_function<void()> work;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        work();
      } catch (...) {
        sys::report_escaped(std::current_exception(), "app request");
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::move_only_function<void()>> queue_;
};

}  // namespace

void serve_on_request_pool(std::move_only_function<void()> work) {
  // Never destroyed: its threads may be busy when the process exits.
  static RequestPool* pool = new RequestPool();
  pool->submit(std::move(work));
}

}  // namespace webview::gtk
