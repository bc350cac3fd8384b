/*
 * Installs signal handlers for fatal signals. On a crash, a handler sends the crashing thread's
 * registers, the signal details and the published session to the dump server, and waits up to
 * kHandOffLimit for a reply. It then re-raises the signal with the default action. State is shared
 * through atomics: arm and disarm set the connection and server pid, publish_session fills a
 * lock-free copy of the session, and handling lets only the first crashing thread do the hand-off.
 * arm has no effect until install has run, and install sets the alternate stack for the calling
 * thread only.
 */
#include "crash_handler.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "protocol.hpp"

namespace sentry::minidump::crash_handler {
namespace {

// Each signal gets on_crash; previous[i] keeps the handler that was in place for kSignals[i].
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr std::size_t kAltStackSize = 64 * 1024;

// Written by arm and disarm and read by the signal handler; -1 means no hand-off.
std::atomic<int> armed_connection{-1};
std::atomic<pid_t> armed_server{0};
// Set by the first crashing thread and never cleared, so later crashing threads only wait.
std::atomic<bool> handling{false};

// The published session, readable without locks: the id and start are set
// once, before the first release of open.
struct PublishedSession {
  // open is stored last with release and loaded first with acquire in hand_off, so a nonzero open
  // means the other fields were written before it.
  std::atomic<std::uint32_t> open{0};
  std::atomic<std::uint32_t> errors{0};
  std::atomic<std::uint32_t> init_delivered{0};
  std::atomic<std::int64_t> started_us{0};
  std::atomic<bool> named{false};
  // Plain chars, written only on the first publish while named is false, and read by the handler
  // only after open is seen.
  char sid[sizeof(SessionState::sid)] = {};
} published;
struct sigaction previous[std::size(kSignals)];
bool installed = false;
// A signal handler may use atomics only when they are lock-free, so the build refuses any other
// kind.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Monotonic time, so changes to the wall clock cannot stretch or cut the wait.
long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void wait_for_ack(int connection) {
  // e.g. a limit of 2000 from now_ms 100 ends at 2100; each poll gets only the time left, so
  // restarts after EINTR never extend it.
  const long long deadline = now_ms() + kHandOffLimit.count();
  while (true) {
    const long long left = deadline - now_ms();
    if (left <= 0) return;
    pollfd entry{connection, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left));
    // Any readable data or hang-up ends the wait; what the reply holds is not checked.
    if (ready > 0) {
      Ack ack;
      [[maybe_unused]] const auto got = recv(connection, &ack, sizeof ack, MSG_DONTWAIT);
      return;
    }
    // The server stopping us with ptrace interrupts the wait; go on waiting.
    if (ready < 0 && errno != EINTR) return;
  }
}

void hand_off(int signal, const siginfo_t* info, const ucontext_t* context) {
  const int connection = armed_connection.load();
  if (connection < 0) return;
  // Only the dump server may attach to us, and only now.
  prctl(PR_SET_PTRACER, static_cast<unsigned long>(armed_server.load()), 0, 0, 0);

  CrashMessage message;
  message.pid = static_cast<std::int32_t>(getpid());
  message.tid = static_cast<std::int32_t>(syscall(SYS_gettid));
  message.signal = signal;
  message.code = info->si_code;
  message.fault_address = reinterpret_cast<std::uint64_t>(info->si_addr);
  // The register copies need CrashMessage's arrays to match ucontext's sizes; these asserts stop a
  // build where they differ.
  static_assert(sizeof message.gregs == sizeof context->uc_mcontext.gregs);
  __builtin_memcpy(message.gregs, context->uc_mcontext.gregs, sizeof message.gregs);
  // fpregs can be null; has_float_state is then left unset.
  if (context->uc_mcontext.fpregs != nullptr) {
    static_assert(sizeof message.float_state == sizeof *context->uc_mcontext.fpregs);
    __builtin_memcpy(message.float_state, context->uc_mcontext.fpregs, sizeof message.float_state);
    message.has_float_state = 1;
  }
  // With no open session published, the message's session part keeps its defaults.
  if (published.open.load(std::memory_order_acquire) != 0) {
    message.session.open = 1;
    message.session.errors = published.errors.load();
    message.session.init_delivered = published.init_delivered.load();
    message.session.started_us = published.started_us.load();
    __builtin_memcpy(message.session.sid, published.sid, sizeof message.session.sid);
  }
  // Never block on a server that stopped reading: no hand-off then.
  if (send(connection, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT) ==
      static_cast<ssize_t>(sizeof message)) {
    // Only a message sent whole is waited on; a short or failed send goes straight on to dying.
    wait_for_ack(connection);
  }
}

// Sleeps in 50 ms steps for about kHandOffLimit, e.g. 40 steps for a count of 2000, before this
// thread dies too.
void wait_for_other_crash() {
  const timespec step{0, 50'000'000};
  for (long long waited = 0; waited < kHandOffLimit.count(); waited += 50) nanosleep(&step, nullptr);
}

void on_crash(int signal, siginfo_t* info, void* context) {
  // Restored at the end, because the hand-off's system calls can change errno.
  const int saved_errno = errno;
  // A second crashing thread leaves the hand-off to the first.
  if (handling.exchange(true)) {
    wait_for_other_crash();
  } else {
    hand_off(signal, info, static_cast<const ucontext_t*>(context));
  }
  // Die of the same signal: default action, raised again for this thread. It
  // is blocked while the handler runs and arrives as soon as it returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), signal);
  errno = saved_errno;
}

}  // namespace

// A second call while installed does nothing, so the alternate stack exists only on the thread
// that first called.
std::expected<void, std::string> install() {
  if (installed) return {};
  // Kept for the life of the process: the thread may still be using it.
  static void* stack = nullptr;
  // A later reinstall reuses the same mapping instead of mapping a new one.
  if (stack == nullptr) {
    void* mapped = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      return std::unexpected(std::string("cannot allocate the crash handler's stack: ") + std::strerror(errno));
    }
    stack = mapped;
  }
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = kAltStackSize;
  // sigaltstack applies to the calling thread only.
  if (sigaltstack(&alternate, nullptr) != 0) {
    return std::unexpected(std::string("cannot set the crash handler's stack: ") + std::strerror(errno));
  }
  struct sigaction action {};
  action.sa_sigaction = on_crash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    // On failure the handlers already replaced are put back, so install takes all six signals or
    // none.
    if (sigaction(kSignals[i], &action, &previous[i]) != 0) {
      const int error = errno;
      for (std::size_t j = 0; j < i; ++j) sigaction(kSignals[j], &previous[j], nullptr);
      return std::unexpected(std::string("cannot install the crash handler: ") + std::strerror(error));
    }
  }
  installed = true;
  return {};
}

void uninstall() {
  if (!installed) return;
  // Disarming comes first, so from here on a crash hands nothing off.
  disarm();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous[i], nullptr);
  installed = false;
}

// The server is stored before the connection, so a handler that sees the new connection also sees
// its server pid.
void arm(int connection, pid_t server) {
  armed_server = server;
  armed_connection = connection;
}

// exchange returns the old connection and clears it in one step, so only one caller gets it back.
int disarm() { return armed_connection.exchange(-1); }

// sid and started_us are copied on the first call only; later calls update errors and
// init_delivered, then store open last.
void publish_session(const SessionState& session) {
  if (!published.named.load()) {
    std::memcpy(published.sid, session.sid, sizeof published.sid);
    published.started_us = session.started_us;
    published.named = true;
  }
  published.errors = session.errors;
  published.init_delivered = session.init_delivered;
  published.open.store(session.open, std::memory_order_release);
}

}  // namespace sentry::minidump::crash_handler
