// A process that crashes on purpose: it connects to the test's socket, arms the
// crash handler with that connection, waits for the word to go and dies of the
// signal named on its command line. A second thread idles meanwhile.
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "minidump/crash_handler.hpp"
#include "minidump/unix_socket.hpp"

namespace {

volatile int divisor = 0;
int* volatile nowhere = nullptr;

[[gnu::noinline]] void crash_with_segv() { *nowhere = 42; }
[[gnu::noinline]] void crash_with_fpe() { std::printf("%d\n", 10 / divisor); }
[[gnu::noinline]] void crash_with_ill() { __builtin_trap(); }
[[gnu::noinline]] void crash_with_trap() { asm volatile("int3"); }

[[gnu::noinline]] void crash_with_bus() {
  // Touching a mapped page wholly past the end of its file raises SIGBUS.
  FILE* file = std::tmpfile();
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0);
  std::printf("%d\n", *static_cast<volatile char*>(page));
}

[[noreturn]] void idle_forever() {
  while (true) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string_view kind = argv[2];
  auto connection = sentry::minidump::connect_to(argv[1]);
  if (!connection) return 3;
  if (!sentry::minidump::crash_handler::install()) return 4;
  sentry::minidump::crash_handler::arm(*connection, getppid());
  std::thread(idle_forever).detach();

  char go = 0;
  [[maybe_unused]] const auto got = recv(*connection, &go, 1, 0);
  if (kind == "segv") crash_with_segv();
  if (kind == "fpe") crash_with_fpe();
  if (kind == "ill") crash_with_ill();
  if (kind == "trap") crash_with_trap();
  if (kind == "bus") crash_with_bus();
  if (kind == "abrt") std::abort();
  return 0;
}
