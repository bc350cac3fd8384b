/*
 * Checks that load_backend_module refuses both a library that cannot be loaded and a loaded
 * library that is not a window backend. Each error must carry its own reason text.
 */
#include <gtest/gtest.h>

#include "webview/backend_module.hpp"

namespace webview {
namespace {

TEST(BackendModule, WhatCannotServeAsABackendIsRefusedWithTheReason) {
  struct Case {
    const char* file_name;
    const char* error_part;
  } cases[] = {
      {"no-such-backend.so", "cannot load the window backend: "},
      {NOT_A_BACKEND, " is not a window backend"},
  };
  for (const auto& c : cases) {
    auto backend = load_backend_module(c.file_name);
    ASSERT_FALSE(backend) << c.file_name;
    EXPECT_NE(backend.error().find(c.error_part), std::string::npos) << backend.error();
  }
}

}  // namespace
}  // namespace webview
