/*
 * Checks is_crash_reporter_server on argument lists. An argument starting with
 * --crash-reporter-server selects the server role whatever follows it, even when it is not the
 * first argument. A single dash, a shorter prefix or text before the prefix does not select it.
 * Bytes that are not text do not stop the scan, and an empty list is not the server.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_role.hpp"

namespace tessavondri {
namespace {

TEST(ProcessRole, ThePrefixOnAnyArgumentSelectsTheDumpServer) {
  struct Case {
    std::vector<std::string> arguments;
    bool server;
  } cases[] = {
      {{"tessavondri"}, false},
      {{"tessavondri", "--crash-reporter-server"}, true},
      {{"tessavondri", "--crash-reporter-server=tv-1a2b"}, true},
      {{"tessavondri", "--crash-reporter-serverXYZ"}, true},
      {{"tessavondri", "--other", "--crash-reporter-server=x"}, true},
      {{"tessavondri", "-crash-reporter-server"}, false},
      {{"tessavondri", "--crash-reporter-serve"}, false},
      {{"tessavondri", "x--crash-reporter-server"}, false},
      {{"tessavondri", "\xff\xfe not text", "--crash-reporter-server"}, true},
      {{"tessavondri", "\xff\xfe not text"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_crash_reporter_server(c.arguments), c.server)
        << (c.arguments.size() > 1 ? c.arguments[1] : std::string("(none)"));
  }
}

}  // namespace
}  // namespace tessavondri
