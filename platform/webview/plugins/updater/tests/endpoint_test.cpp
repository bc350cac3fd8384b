/*
 * Tests endpoint expansion with fixed names, so the expected addresses hold on any build, and
 * checks that this build names its own platform.
 */
#include <gtest/gtest.h>

#include "endpoint.hpp"

namespace webview::plugins::updater {
namespace {

TEST(Endpoint, TokensAreReplacedInBothForms) {
  // The cases cover plain tokens, upper-case encoding, lower-case encoding mixed with plain braces
  // and a repeated token, look-alikes that must stay untouched, and an address with no tokens.
  struct Case {
    std::string endpoint;
    std::string url;
  } cases[] = {
      {"https://dl.example/update/{{target}}-{{arch}}/{{current_version}}",
       "https://dl.example/update/linux-x86_64/1.4.1"},
      {"https://dl.example/update/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
       "https://dl.example/update/linux-x86_64/1.4.1"},
      {"https://dl.example/u/%7b%7btarget%7d%7d/{{arch}}?v=%7b%7bcurrent_version%7d%7d&again={{target}}",
       "https://dl.example/u/linux/x86_64?v=1.4.1&again=linux"},
      {"https://dl.example/{{ target }}/{{version}}/{target}", "https://dl.example/{{ target }}/{{version}}/{target}"},
      {"https://dl.example/latest.json", "https://dl.example/latest.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_endpoint(c.endpoint, "linux", "x86_64", "1.4.1"), c.url) << c.endpoint;
}

// The processor name is checked only on x86_64; other builds check just the operating system.
TEST(Endpoint, ThisBuildNamesItsPlatform) {
#if defined(_WIN32)
  EXPECT_EQ(target_os(), "windows");
#else
  EXPECT_EQ(target_os(), "linux");
#endif
#if defined(__x86_64__)
  EXPECT_EQ(target_arch(), "x86_64");
#endif
}

}  // namespace
}  // namespace webview::plugins::updater
