// What the dump server reads from its client's socket: only a whole crash
// hand-off of the application it serves is taken, and the minidump written
// from it is well formed and names the crash as the client described it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "minidump/client_message.hpp"
#include "minidump/dump_format.hpp"
#include "minidump/minidump_writer.hpp"

namespace {

using namespace sentry::minidump;
namespace f = format;

constexpr pid_t kApplication = 4242;

[[noreturn]] void fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

template <class T>
T read_at(const std::string& bytes, std::uint64_t at) {
  T value;
  if (at + sizeof value > bytes.size()) fail("the minidump points past its end");
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::uint32_t word_at(const std::uint8_t* data, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, data + at, sizeof value);
  return value;
}

void check_dump(const CrashMessage& crash) {
  // What the server takes from the message; the rest it reads from the process.
  const std::string dump = minidump_bytes({.pid = crash.pid,
                                           .crashed_tid = crash.tid,
                                           .signal = crash.signal,
                                           .code = crash.code,
                                           .fault_address = crash.fault_address,
                                           .threads = {{crash.tid, registers_from_crash(crash), 0, {}}},
                                           .modules = {},
                                           .maps = {},
                                           .status = {}});

  const auto header = read_at<f::Header>(dump, 0);
  if (header.signature != f::kSignature) fail("the minidump has no signature");
  bool exception_seen = false;
  for (std::uint32_t i = 0; i < header.stream_count; ++i) {
    const auto entry = read_at<f::Directory>(dump, header.directory_rva + std::uint64_t{i} * sizeof(f::Directory));
    if (std::uint64_t{entry.location.rva} + entry.location.data_size > dump.size()) fail("a stream lies past the end");
    if (entry.stream_type != f::kException) continue;
    exception_seen = true;
    const auto exception = read_at<f::ExceptionStream>(dump, entry.location.rva);
    if (exception.thread_id != static_cast<std::uint32_t>(crash.tid) ||
        exception.record.exception_code != static_cast<std::uint32_t>(crash.signal) ||
        exception.record.exception_flags != static_cast<std::uint32_t>(crash.code) ||
        exception.record.exception_address != crash.fault_address)
      fail("the exception is not the one the client handed off");
    const auto context = exception.thread_context;
    if (context.data_size == 0 || std::uint64_t{context.rva} + context.data_size > dump.size())
      fail("the crashed thread's context is missing");
  }
  if (!exception_seen) fail("the minidump has no exception");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = read_crash_message(std::span(data, size), kApplication);
  const bool hand_off = size == sizeof(CrashMessage) && word_at(data, 0) == kCrashMagic &&
                        static_cast<pid_t>(word_at(data, 4)) == kApplication;
  if (message.has_value() != hand_off) fail("a message was taken that is no crash hand-off of the application, or one was missed");
  if (message) check_dump(*message);
  return 0;
}
