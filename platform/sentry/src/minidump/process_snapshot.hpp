#pragma once
// Everything a minidump needs from a crashed process, taken while its threads
// are held still with ptrace.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "protocol.hpp"

namespace sentry::minidump {

struct Registers {
  std::uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
  std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  std::uint64_t rip = 0, eflags = 0, fs_base = 0;
  std::uint16_t cs = 0, ds = 0, es = 0, fs = 0, gs = 0, ss = 0;
  std::array<std::uint8_t, 512> fxsave{};
};

struct ThreadSnapshot {
  pid_t tid = 0;
  Registers registers;
  std::uint64_t stack_start = 0;
  std::vector<std::uint8_t> stack;
};

struct ModuleSnapshot {
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::string path;
  std::vector<std::uint8_t> build_id;
};

struct ProcessSnapshot {
  pid_t pid = 0;
  pid_t crashed_tid = 0;
  int signal = 0;
  int code = 0;
  std::uint64_t fault_address = 0;
  std::vector<ThreadSnapshot> threads;  // the crashed thread first
  std::vector<ModuleSnapshot> modules;
  std::string maps;    // /proc/<pid>/maps as read
  std::string status;  // /proc/<pid>/status as read
};

// The crashed thread's registers come from the hand-off, the others' from
// ptrace. The process is let go again before this returns.
std::expected<ProcessSnapshot, std::string> snapshot_process(const CrashMessage& crash);

// The registers of a signal context as the kernel laid them out.
Registers registers_from_crash(const CrashMessage& crash);

}  // namespace sentry::minidump
