#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "system/panic.hpp"
#include "webview/runtime.hpp"

namespace webview::rt {
namespace {

TEST(Runtime, BlockingJobsThatWaitOnEachOtherAllFinish) {
  // More jobs than workers, each waiting until all have started: a fixed pool
  // would deadlock here.
  constexpr int kJobs = 40;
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
  sys::set_panic_hook(nullptr);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().reason, "boom");
  EXPECT_EQ(reported.get_future().get(), "blocking job: boom");
}

TEST(Runtime, ContinuationsRunOnceOnTheWorkerPoolWhetherEarlyOrLate) {
  std::promise<int> early, late;
  std::promise<void> release;
  auto gate = release.get_future().share();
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
