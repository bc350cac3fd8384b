/*
 * Exercises the shared Runtime, where spawn runs tasks and spawn_blocking returns a job whose
 * JobOutcome comes back through wait() or then(). The tests check that workers start only when
 * work arrives and leave when idle, and that blocking jobs waiting on each other all finish. They
 * also check that a throw reaches the panic hook without stopping the pool. Thread counts are read
 * from /proc/self/task.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "system/panic.hpp"
#include "webview/runtime.hpp"

namespace webview::rt {
namespace {

// Each entry under /proc/self/task is one thread of this process.
std::size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Polls every 50 ms and gives up with false after one minute, for state that worker threads change
// at no fixed moment.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Each test runs in a process of its own, so this one sees the runtime fresh.
TEST(Runtime, WorkersStartAsTasksArriveAndEndWhenIdle) {
  const std::size_t before = thread_count();
  Runtime& runtime = Runtime::shared();
  EXPECT_EQ(thread_count(), before) << "an unused runtime holds threads";

  // A task that waits for a later one: the later one needs a worker of its own.
  std::promise<void> second_ran;
  std::promise<std::size_t> threads_with_both;
  // The first task blocks until the second has run, so the second runs only if the runtime starts
  // another worker instead of queueing it behind the first.
  runtime.spawn([&, ran = second_ran.get_future()]() mutable {
    ran.wait();
    threads_with_both.set_value(thread_count());
  });
  runtime.spawn([&] { second_ran.set_value(); });
  auto counted = threads_with_both.get_future();
  ASSERT_EQ(counted.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  const std::size_t busy = counted.get();
  EXPECT_LE(busy, before + runtime.worker_count() + 1);  // a sanitizer may add a thread of its own

  // busy was taken while both workers were alive, so their exit when idle brings the count to busy
  // - 2 or below.
  EXPECT_TRUE(eventually([&] { return thread_count() <= busy - 2; })) << "idle workers stay";
}

TEST(Runtime, BlockingJobsThatWaitOnEachOtherAllFinish) {
  // More jobs than workers, each waiting until all have started: a fixed pool
  // would deadlock here.
  constexpr int kJobs = 40;
  // No job can return until all 40 have arrived at the latch, so all 40 must be running at the
  // same time.
  std::latch all_started(kJobs);
  std::vector<BlockingJob<int>> jobs;
  for (int i = 0; i < kJobs; ++i)
    jobs.push_back(Runtime::shared().spawn_blocking([&all_started, i] {
      all_started.arrive_and_wait();
      return i;
    }));
  for (int i = 0; i < kJobs; ++i) {
    auto outcome = std::move(jobs[i]).wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, i);
  }
}

TEST(Runtime, AJobThatThrowsIsReportedAsDied) {
  std::promise<std::string> reported;
  sys::set_panic_hook([&](std::exception_ptr e, std::string_view unit) {
    reported.set_value(std::string(unit) + ": " + sys::describe_exception(e));
  });
  auto outcome = Runtime::shared().spawn_blocking([]() -> int { throw std::runtime_error("boom"); }).wait();
  // Cleared before the assertions, since an ASSERT that returns early would otherwise leave a hook
  // that refers to the local promise.
  sys::set_panic_hook(nullptr);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().reason, "boom");
  EXPECT_EQ(reported.get_future().get(), "blocking job: boom");
}

TEST(Runtime, ContinuationsRunOnceOnTheWorkerPoolWhetherEarlyOrLate) {
  std::promise<int> early, late;
  std::promise<void> release;
  auto gate = release.get_future().share();
  // This job may finish before then() attaches, while the next is held at the gate until after its
  // then() is attached, so both orders are covered; a continuation run twice would make set_value
  // throw.
  Runtime::shared().spawn_blocking([] { return 1; }).then([&](JobOutcome<int> o) { early.set_value(*o); });
  Runtime::shared()
      .spawn_blocking([gate] {
        gate.wait();
        return 2;
      })
      .then([&](JobOutcome<int> o) { late.set_value(*o); });
  release.set_value();
  EXPECT_EQ(early.get_future().get(), 1);
  EXPECT_EQ(late.get_future().get(), 2);
}

TEST(Runtime, ATaskThatThrowsDoesNotStopTheWorkers) {
  sys::set_panic_hook([](std::exception_ptr, std::string_view) {});
  for (std::size_t i = 0; i < Runtime::shared().worker_count() * 2; ++i)
    Runtime::shared().spawn([] { throw std::runtime_error("task"); });
  std::promise<bool> ran;
  Runtime::shared().spawn([&] { ran.set_value(true); });
  EXPECT_TRUE(ran.get_future().get());
  sys::set_panic_hook(nullptr);
}

}  // namespace
}  // namespace webview::rt
