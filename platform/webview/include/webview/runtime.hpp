#pragma once
// The shared asynchronous runtime: a worker pool for tasks and a blocking pool
// for jobs that wait on the operating system. Both start threads as work
// arrives and let them go when idle; only the worker pool has a cap.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "system/panic.hpp"

namespace webview::rt {

using Work = std::move_only_function<void()>;

// A blocking job that ended by an escaping exception instead of returning.
struct JobDied {
  std::string reason;
};

template <class T>
using JobOutcome = std::expected<T, JobDied>;

struct Unit {};

namespace detail {

template <class T>
struct JobState {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<JobOutcome<T>> outcome;
  std::move_only_function<void(JobOutcome<T>)> continuation;
};

}  // namespace detail

class Runtime {
 public:
  // Created on first use, shared by the whole process.
  static Runtime& shared();

  // A detached task on the worker pool. An exception escaping it is reported
  // as a panic.
  void spawn(Work task);

  // A detached job on the blocking pool; a free thread takes it, or a new one
  // is started, so jobs never queue behind each other.
  void spawn_blocking_detached(Work job);

  template <class F>
  auto spawn_blocking(F job);

  // The most workers that run tasks at once.
  std::size_t worker_count() const;

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

 private:
  Runtime();
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// The handle of a blocking job: wait for it, or let a continuation run on the
// worker pool once it ends (awaiting without holding a worker).
template <class T>
class BlockingJob {
 public:
  explicit BlockingJob(std::shared_ptr<detail::JobState<T>> state) : state_(std::move(state)) {}

  JobOutcome<T> wait() && {
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [&] { return state_->outcome.has_value(); });
    return std::move(*state_->outcome);
  }

  void then(std::move_only_function<void(JobOutcome<T>)> continuation) && {
    std::unique_lock lock(state_->mutex);
    if (state_->outcome) {
      auto outcome = std::move(*state_->outcome);
      lock.unlock();
      Runtime::shared().spawn(
          [c = std::move(continuation), o = std::move(outcome)]() mutable { c(std::move(o)); });
      return;
    }
    state_->continuation = std::move(continuation);
  }

  // Releases the handle; nothing will ask for the result.
  void detach() && { state_.reset(); }

 private:
  std::shared_ptr<detail::JobState<T>> state_;
};

template <class F>
auto Runtime::spawn_blocking(F job) {
  using R = std::invoke_result_t<F&>;
  using T = std::conditional_t<std::is_void_v<R>, Unit, R>;
  auto state = std::make_shared<detail::JobState<T>>();
  spawn_blocking_detached([state, job = std::move(job)]() mutable {
    JobOutcome<T> outcome = std::unexpected(JobDied{});
    try {
      if constexpr (std::is_void_v<R>) {
        job();
        outcome = Unit{};
      } else {
        outcome = job();
      }
    } catch (...) {
      auto error = std::current_exception();
      sys::report_escaped(error, "blocking job");
      outcome = std::unexpected(JobDied{sys::describe_exception(error)});
    }
    std::unique_lock lock(state->mutex);
    if (state->continuation) {
      auto continuation = std::move(state->continuation);
      lock.unlock();
      Runtime::shared().spawn([c = std::move(continuation), o = std::move(outcome)]() mutable {
        c(std::move(o));
      });
      return;
    }
    state->outcome = std::move(outcome);
    state->done.notify_all();
  });
  return BlockingJob<T>(std::move(state));
}

}  // namespace webview::rt
