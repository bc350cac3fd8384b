// What the dump server reads from its client's socket: only a whole keep-alive
// or a whole crash hand-off is taken, a well-formed hand-off is never refused,
// and the minidump written from it is well formed and names the crash as the
// client described it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "minidump/protocol.hpp"
#include "minidump/dump_format.hpp"
#include "minidump/minidump_writer.hpp"

namespace {

using namespace sentry::minidump;
namespace f = format;

constexpr pid_t kApplication = 4242;

// Prints the reason and aborts, so that libFuzzer reports the input as a crash.
[[noreturn]] void fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Copies a T out of the dump at byte offset `at`, failing when T would run past the end. The
// memcpy keeps the read valid at any alignment, since directory and stream offsets come from the
// dump itself.
template <class T>
T read_at(const std::string& bytes, std::uint64_t at) {
  T value;
  if (at + sizeof value > bytes.size()) fail("the minidump points past its end");
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// No bounds check: each caller guards the call with an exact-size test first. In
// LLVMFuzzerTestOneInput the && short-circuits, so offsets 4, 8 and the session words are read
// only once the size is known to equal sizeof(CrashMessage).
std::uint32_t word_at(const std::uint8_t* data, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, data + at, sizeof value);
  return value;
}

// Builds a dump from the message's fields and a single thread, then walks the dump's stream
// directory. Every stream must lie inside the dump, and an exception stream must name the
// handed-off crash.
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
    // The sum is widened to 64 bits, so an rva near 2^32 plus a large size cannot wrap and appear
    // to fit.
    if (std::uint64_t{entry.location.rva} + entry.location.data_size > dump.size()) fail("a stream lies past the end");
    if (entry.stream_type != f::kException) continue;
    exception_seen = true;
    const auto exception = read_at<f::ExceptionStream>(dump, entry.location.rva);
    // The signed tid, signal and code are compared as unsigned 32-bit values. For example, a tid
    // of -1 must appear as 0xFFFFFFFF.
    if (exception.thread_id != static_cast<std::uint32_t>(crash.tid) ||
        exception.record.exception_code != static_cast<std::uint32_t>(crash.signal) ||
        exception.record.exception_flags != static_cast<std::uint32_t>(crash.code) ||
        exception.record.exception_address != crash.fault_address)
      fail("the exception is not the one the client handed off");
    const auto context = exception.thread_context;
    if (context.data_size == 0 || std::uint64_t{context.rva} + context.data_size > dump.size())
      fail("the crashed thread's context is missing");
  }
  // A dump whose streams all fit still fails when no exception stream was found.
  if (!exception_seen) fail("the minidump has no exception");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = parse_client_message(std::as_bytes(std::span(data, size)));
  // The shape checks need an exact size and a leading magic word. A crash-sized input that begins
  // with the keep-alive magic therefore has neither shape.
  const bool crash_shape = size == sizeof(CrashMessage) && word_at(data, 0) == kCrashMagic;
  const bool ping_shape = size == sizeof(Ping) && word_at(data, 0) == kPingMagic;
  const auto* crash = message ? std::get_if<CrashMessage>(&*message) : nullptr;
  if (crash && !crash_shape) fail("a crash hand-off was taken from a message of another shape");
  if (message && std::holds_alternative<Ping>(*message) && !ping_shape) fail("a keep-alive was taken from a message of another shape");
  // A keep-alive of the right shape must always be taken. A crash of the right shape may still be
  // refused unless it is also well formed below.
  if (ping_shape && !message) fail("a keep-alive was refused");
  constexpr std::size_t session = offsetof(CrashMessage, session);
  // Well formed means the signed words at offsets 4 and 8 are positive, the session's open word is
  // 0 and its init_delivered word is 0 or 1.
  const bool well_formed = crash_shape && static_cast<std::int32_t>(word_at(data, 4)) > 0 &&
                           static_cast<std::int32_t>(word_at(data, 8)) > 0 &&
                           word_at(data, session + offsetof(SessionState, open)) == 0 &&
                           word_at(data, session + offsetof(SessionState, init_delivered)) <= 1;
  if (well_formed && !crash) fail("a whole crash hand-off without a session was refused");
  // Only hand-offs naming kApplication are written out as a dump. Every other hand-off is checked
  // for shape alone.
  if (crash && crash->pid == kApplication) check_dump(*crash);
  return 0;
}
