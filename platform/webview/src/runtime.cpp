#include "webview/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace webview::rt {
namespace {

// Threads that found no work for this long end; an idle program holds none.
constexpr auto kBlockingIdleLinger = std::chrono::seconds(10);
constexpr auto kWorkerIdleLinger = std::chrono::seconds(10);

void run_guarded(Work& work, std::string_view unit) {
  try {
    work();
  } catch (...) {
    sys::report_escaped(std::current_exception(), unit);
  }
}

}  // namespace

struct Runtime::Pools {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::deque<Work> tasks;
  std::size_t max_workers = 0;
  std::size_t workers = 0;  // running now
  std::size_t idle_workers = 0;

  std::condition_variable job_ready;
  std::deque<Work> jobs;
  std::size_t idle_blocking = 0;

  void worker_loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle_workers;
      const bool got = work_ready.wait_for(lock, kWorkerIdleLinger, [&] { return !tasks.empty(); });
      --idle_workers;
      if (!got) {
        --workers;
        return;
      }
      Work task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      run_guarded(task, "task");
      lock.lock();
    }
  }

  void blocking_loop(Work first) {
    run_guarded(first, "blocking job");
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle_blocking;
      const bool got = job_ready.wait_for(lock, kBlockingIdleLinger, [&] { return !jobs.empty(); });
      --idle_blocking;
      if (!got) return;  // idle too long: the pool shrinks
      Work job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      run_guarded(job, "blocking job");
      lock.lock();
    }
  }
};

Runtime::Runtime() : pools_(std::make_unique<Pools>()) {
  pools_->max_workers = std::max(2u, std::thread::hardware_concurrency());
}

Runtime::~Runtime() = default;

Runtime& Runtime::shared() {
  // Never destroyed: threads blocked in the system at exit must not be joined.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

void Runtime::spawn(Work task) {
  std::unique_lock lock(pools_->mutex);
  pools_->tasks.push_back(std::move(task));
  // A worker is started only for a task no idle worker will take.
  const bool start = pools_->idle_workers < pools_->tasks.size() && pools_->workers < pools_->max_workers;
  if (start) ++pools_->workers;
  lock.unlock();
  if (start) std::thread([p = pools_.get()] { p->worker_loop(); }).detach();
  else pools_->work_ready.notify_one();
}

void Runtime::spawn_blocking_detached(Work job) {
  std::unique_lock lock(pools_->mutex);
  // Only jobs that an idle thread will take may wait in the queue.
  if (pools_->idle_blocking > pools_->jobs.size()) {
    pools_->jobs.push_back(std::move(job));
    lock.unlock();
    pools_->job_ready.notify_one();
    return;
  }
  lock.unlock();
  std::thread([p = pools_.get(), j = std::move(job)]() mutable { p->blocking_loop(std::move(j)); })
      .detach();
}

std::size_t Runtime::worker_count() const { return pools_->max_workers; }

}  // namespace webview::rt
