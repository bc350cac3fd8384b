/*
 * Checks that parse_client_message accepts one whole Ping or CrashMessage and returns a non-empty
 * error text for every other byte string. Each message is built from raw object bytes and then cut
 * short, padded or given a bad field.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "minidump/protocol.hpp"

namespace {

using sentry::minidump::CrashMessage;
using sentry::minidump::parse_client_message;

// Copies the object's full in-memory representation, sizeof value bytes, which the parser then
// takes as one whole message.
template <class T>
std::vector<std::byte> bytes_of(const T& value) {
  std::vector<std::byte> out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

CrashMessage crash_with_session() {
  CrashMessage crash;
  crash.pid = 10;
  crash.tid = 11;
  crash.session.open = 1;
  // Copies exactly sizeof sid bytes; the first test reads back the same count, so no terminator is
  // involved.
  std::memcpy(crash.session.sid, "0123abcd-0000-4000-8000-00000000cafe", sizeof crash.session.sid);
  return crash;
}

TEST(ClientMessage, PingsAndCrashesAreReadWhole) {
  const auto ping = parse_client_message(bytes_of(sentry::minidump::Ping{}));
  ASSERT_TRUE(ping) << ping.error();
  EXPECT_TRUE(std::holds_alternative<sentry::minidump::Ping>(*ping));
  const auto crash = parse_client_message(bytes_of(crash_with_session()));
  ASSERT_TRUE(crash) << crash.error();
  const auto& message = std::get<CrashMessage>(*crash);
  EXPECT_EQ(message.pid, 10);
  EXPECT_EQ(std::string(message.session.sid, sizeof message.session.sid), "0123abcd-0000-4000-8000-00000000cafe");
}

TEST(ClientMessage, AnythingElseIsAnErrorText) {
  // Each name labels the failure trace. The wrong-kind case feeds a whole Ack, and the bad-id case
  // replaces index 8, the id's first hyphen, with 'x'.
  const std::pair<const char*, std::function<std::vector<std::byte>()>> cases[] = {
      {"nothing", [] { return std::vector<std::byte>{}; }},
      {"three bytes", [] { return std::vector<std::byte>(3); }},
      {"an unknown kind", [] { return bytes_of(sentry::minidump::Ack{}); }},
      {"a ping with more", [] { auto b = bytes_of(sentry::minidump::Ping{}); b.resize(8); return b; }},
      {"a crash cut short", [] { auto b = bytes_of(crash_with_session()); b.pop_back(); return b; }},
      {"a crash too long", [] { auto b = bytes_of(crash_with_session()); b.push_back({}); return b; }},
      {"a crash without a process", [] { auto c = crash_with_session(); c.pid = 0; return bytes_of(c); }},
      {"an open session with a bad id", [] { auto c = crash_with_session(); c.session.sid[8] = 'x'; return bytes_of(c); }},
      {"a session flag out of range", [] { auto c = crash_with_session(); c.session.open = 7; return bytes_of(c); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Both an absent value and an empty reason fail the case.
    const auto parsed = parse_client_message(make());
    ASSERT_FALSE(parsed);
    EXPECT_FALSE(parsed.error().empty());
  }
}

}  // namespace
