/*
 * Checks build_context_on_thread. The builder function runs on a thread named create-context with
 * an 8 MiB stack, and its result is returned to the caller. A stack size that cannot be used makes
 * thread creation fail with a sys::Panic naming the reason. An exception thrown by the builder
 * ends the process with exit code 101.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "context_thread.hpp"
#include "system/panic.hpp"

namespace tessavondri {
namespace {

webview::GeneratedContext small_context() {
  webview::GeneratedContext context;
  context.config.identifier = "com.example.context";
  return context;
}

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[32] = {};
  auto context = build_context_on_thread([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return small_context();
  });
  EXPECT_EQ(context.config.identifier, "com.example.context");
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "create-context");
}

TEST(ContextThread, AThreadThatCannotStartIsAPanicNamingTheReason) {
  try {
    // Half of the largest size_t as a stack size cannot be provided, so starting the thread fails.
    build_context_on_thread(small_context, std::numeric_limits<std::size_t>::max() / 2);
    FAIL() << "the thread started";
  } catch (const sys::Panic& panic) {
    EXPECT_TRUE(std::string(panic.what()).starts_with("unable to create thread with 8MiB stack: ")) << panic.what();
  }
}

TEST(ContextThreadDeathTest, APanickingBuildEndsTheProcessWith101) {
  EXPECT_EXIT(build_context_on_thread([]() -> webview::GeneratedContext { throw std::runtime_error("bad value"); }),
              ::testing::ExitedWithCode(101), "the generated context panicked during its creation");
}

}  // namespace
}  // namespace tessavondri
