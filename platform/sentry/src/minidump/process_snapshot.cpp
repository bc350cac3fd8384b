/*
 * Captures the crashed process for the minidump writer. snapshot_process stops every thread with
 * ptrace, opens the process memory through /proc, keeps the raw maps and status text, and builds
 * one ThreadSnapshot per stopped thread plus one ModuleSnapshot per ELF mapping. The crashed
 * thread comes first with registers from the crash message; the others are read with ptrace.
 * Stacks come from the mapping holding each stack pointer, and build ids from each module's
 * PT_NOTE segments. The Suspension lives until the function returns, so threads resume only after
 * everything is read.
 */
#include "process_snapshot.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "build_id.hpp"

namespace sentry::minidump {
namespace {

// The System V x86-64 red zone: 128 bytes below rsp that code may use without moving rsp, so they
// are copied too.
constexpr std::uint64_t kRedZone = 128;
// At most 128 KiB of each stack is copied.
constexpr std::uint64_t kMaxStack = 128 * 1024;
constexpr std::uint64_t kMaxNotes = 64 * 1024;
// Clears the low 12 bits to round an address down to a 4 KiB page.
constexpr std::uint64_t kPageMask = 0xfff;

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t offset = 0;
  // Kept as text because it is only compared for equality.
  std::string inode;
  std::string path;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text that is not hex leaves the value at 0.
std::uint64_t hex_number(std::string_view text) {
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

// Each line holds range, permissions, offset, device, inode and an optional path; lines with fewer
// fields or a range without '-' are skipped.
std::vector<Mapping> parse_maps(const std::string& maps) {
  std::vector<Mapping> out;
  std::istringstream lines(maps);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device;
    Mapping m;
    if (!(fields >> range >> perms >> offset >> device >> m.inode)) continue;
    const auto dash = range.find('-');
    if (dash == std::string::npos) continue;
    m.start = hex_number(std::string_view(range).substr(0, dash));
    m.end = hex_number(std::string_view(range).substr(dash + 1));
    m.offset = hex_number(offset);
    // The rest of the line after leading spaces; anonymous mappings get an empty path.
    std::getline(fields >> std::ws, m.path);
    out.push_back(std::move(m));
  }
  return out;
}

// Reads the target's memory; a short read leaves the rest zero.
class Memory {
 public:
  explicit Memory(pid_t pid) : fd_(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Memory() {
    if (fd_ >= 0) ::close(fd_);
  }
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Stops at the first failed or empty pread and returns only the bytes read, so the result may be
  // shorter than size or empty.
  std::vector<std::uint8_t> read(std::uint64_t address, std::uint64_t size) const {
    std::vector<std::uint8_t> bytes(size);
    std::uint64_t done = 0;
    while (done < size) {
      const auto got = ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(address + done));
      if (got <= 0) break;
      done += static_cast<std::uint64_t>(got);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  int fd_;
};

template <class T>
bool read_struct(const Memory& memory, std::uint64_t address, T& out) {
  // A short read makes this false and leaves out untouched.
  const auto bytes = memory.read(address, sizeof(T));
  if (bytes.size() != sizeof(T)) return false;
  std::memcpy(&out, bytes.data(), sizeof(T));
  return true;
}

std::vector<std::uint8_t> module_build_id(const Memory& memory, std::uint64_t base) {
  Elf64_Ehdr header;
  if (!read_struct(memory, base, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
    return {};
  }
  // A short read yields fewer whole headers, and a partial trailing entry is dropped.
  const auto table = memory.read(base + header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr));
  std::vector<Elf64_Phdr> headers(table.size() / sizeof(Elf64_Phdr));
  std::memcpy(headers.data(), table.data(), headers.size() * sizeof(Elf64_Phdr));
  const auto first_load = std::ranges::find(headers, static_cast<Elf64_Word>(PT_LOAD), &Elf64_Phdr::p_type);
  if (first_load == headers.end()) return {};
  // The first loaded segment starts at the module's base.
  const std::uint64_t bias = base - (first_load->p_vaddr & ~kPageMask);
  for (const auto& h : headers) {
    if (h.p_type != PT_NOTE) continue;
    // Notes are read at their loaded address, capped at 64 KiB, and the first build id found is
    // returned.
    const auto notes = memory.read(bias + h.p_vaddr, std::min<std::uint64_t>(h.p_memsz, kMaxNotes));
    auto id = find_gnu_build_id(notes);
    if (!id.empty()) return id;
  }
  return {};
}

bool is_elf(const Memory& memory, std::uint64_t address) {
  const auto magic = memory.read(address, SELFMAG);
  return magic.size() == SELFMAG && std::memcmp(magic.data(), ELFMAG, SELFMAG) == 0;
}

std::vector<ModuleSnapshot> find_modules(const std::vector<Mapping>& maps, const Memory& memory) {
  std::vector<ModuleSnapshot> modules;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const auto& m = maps[i];
    const bool file = m.path.starts_with('/');
    // A module starts at a file-backed or vdso mapping with file offset 0 whose first bytes are
    // the ELF magic.
    if ((!file && m.path != "[vdso]") || m.offset != 0 || !is_elf(memory, m.start)) continue;
    ModuleSnapshot module{.base = m.start, .size = 0, .path = file ? m.path : "linux-gate.so", .build_id = {}};
    std::uint64_t end = m.end;
    // Following mappings with the same path and inode extend the module, so its size runs to the
    // end of the last one.
    for (std::size_t j = i + 1; j < maps.size() && maps[j].path == m.path && maps[j].inode == m.inode; ++j) {
      end = maps[j].end;
    }
    module.size = end - m.start;
    module.build_id = module_build_id(memory, m.start);
    modules.push_back(std::move(module));
  }
  return modules;
}

void read_stack(ThreadSnapshot& thread, const std::vector<Mapping>& maps, const Memory& memory) {
  const std::uint64_t sp = thread.registers.rsp;
  // Example: rsp 0x7ffc1000 in a mapping 0x7ffb0000-0x7ffd0000 starts the copy at 0x7ffc0f80 and
  // ends at the mapping end, 0xf080 bytes. A stack pointer outside every mapping leaves the stack
  // empty.
  const auto mapping = std::ranges::find_if(maps, [&](const Mapping& m) { return sp >= m.start && sp < m.end; });
  if (mapping == maps.end()) return;
  const std::uint64_t start = std::max(mapping->start, sp > kRedZone ? sp - kRedZone : 0);
  const std::uint64_t end = std::min(mapping->end, start + kMaxStack);
  thread.stack_start = start;
  thread.stack = memory.read(start, end - start);
}

Registers registers_from_ptrace(const user_regs_struct& r, const user_fpregs_struct& fp) {
  Registers out;
  out.rax = r.rax, out.rbx = r.rbx, out.rcx = r.rcx, out.rdx = r.rdx;
  out.rsi = r.rsi, out.rdi = r.rdi, out.rbp = r.rbp, out.rsp = r.rsp;
  out.r8 = r.r8, out.r9 = r.r9, out.r10 = r.r10, out.r11 = r.r11;
  out.r12 = r.r12, out.r13 = r.r13, out.r14 = r.r14, out.r15 = r.r15;
  out.rip = r.rip, out.eflags = r.eflags, out.fs_base = r.fs_base;
  out.cs = static_cast<std::uint16_t>(r.cs), out.ds = static_cast<std::uint16_t>(r.ds);
  out.es = static_cast<std::uint16_t>(r.es), out.fs = static_cast<std::uint16_t>(r.fs);
  out.gs = static_cast<std::uint16_t>(r.gs), out.ss = static_cast<std::uint16_t>(r.ss);
  // The FXSAVE image must be exactly the size of the ptrace FP register block for the raw copy.
  static_assert(sizeof fp == sizeof out.fxsave);
  std::memcpy(out.fxsave.data(), &fp, sizeof fp);
  return out;
}

// Holds every thread of the process stopped; lets them go when destroyed.
class Suspension {
 public:
  explicit Suspension(pid_t pid) {
    std::error_code ec;
    // Thread ids are read from the task directory; names that do not parse or threads that cannot
    // be stopped are skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      pid_t tid = 0;
      const auto name = entry.path().filename().string();
      std::from_chars(name.data(), name.data() + name.size(), tid);
      if (tid > 0 && attach(tid)) stopped_.push_back(tid);
    }
  }
  ~Suspension() {
    for (std::size_t i = 0; i < stopped_.size(); ++i) {
      // Each thread is released with the signal recorded when it stopped; stopped_ and pending_
      // are filled together, so their indices match.
      ptrace(PTRACE_DETACH, stopped_[i], nullptr, reinterpret_cast<void*>(static_cast<long>(pending_[i])));
    }
  }
  Suspension(const Suspension&) = delete;
  Suspension& operator=(const Suspension&) = delete;
  const std::vector<pid_t>& threads() const { return stopped_; }

 private:
  bool attach(pid_t tid) {
    // SEIZE attaches without stopping the thread, so INTERRUPT is needed to stop it; if that fails
    // the thread is detached again.
    if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) return false;
    if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
      ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
      return false;
    }
    int status = 0;
    // __WALL is needed to wait for threads that are not the leader; interrupted waits are retried.
    while (waitpid(tid, &status, __WALL) < 0) {
      if (errno != EINTR) return false;
    }
    if (!WIFSTOPPED(status)) return false;
    // A signal that arrived first is handed back when the thread is let go.
    const bool event_stop = (status >> 16) == PTRACE_EVENT_STOP;
    pending_.push_back(event_stop ? 0 : WSTOPSIG(status));
    return true;
  }

  std::vector<pid_t> stopped_;
  std::vector<int> pending_;
};

}  // namespace

Registers registers_from_crash(const CrashMessage& crash) {
  const auto* g = crash.gregs;
  Registers out;
  out.r8 = g[REG_R8], out.r9 = g[REG_R9], out.r10 = g[REG_R10], out.r11 = g[REG_R11];
  out.r12 = g[REG_R12], out.r13 = g[REG_R13], out.r14 = g[REG_R14], out.r15 = g[REG_R15];
  out.rdi = g[REG_RDI], out.rsi = g[REG_RSI], out.rbp = g[REG_RBP], out.rbx = g[REG_RBX];
  out.rdx = g[REG_RDX], out.rax = g[REG_RAX], out.rcx = g[REG_RCX], out.rsp = g[REG_RSP];
  out.rip = g[REG_RIP], out.eflags = g[REG_EFL];
  // cs, gs, fs and ss share one word, 16 bits each.
  const std::uint64_t segments = g[REG_CSGSFS];
  out.cs = static_cast<std::uint16_t>(segments);
  out.gs = static_cast<std::uint16_t>(segments >> 16);
  out.fs = static_cast<std::uint16_t>(segments >> 32);
  out.ss = static_cast<std::uint16_t>(segments >> 48);
  // Without float state in the message, fxsave keeps its default contents.
  if (crash.has_float_state != 0) std::memcpy(out.fxsave.data(), crash.float_state, out.fxsave.size());
  return out;
}

std::expected<ProcessSnapshot, std::string> snapshot_process(const CrashMessage& crash) {
  ProcessSnapshot snapshot;
  snapshot.pid = crash.pid;
  snapshot.crashed_tid = crash.tid;
  snapshot.signal = crash.signal;
  snapshot.code = crash.code;
  snapshot.fault_address = crash.fault_address;
  const std::string proc = "/proc/" + std::to_string(crash.pid);

  Suspension suspension(crash.pid);
  // No thread could be stopped, so nothing can be read.
  if (suspension.threads().empty()) {
    return std::unexpected("cannot attach to process " + std::to_string(crash.pid) + ": " + std::strerror(errno));
  }
  const Memory memory(crash.pid);
  if (!memory.ok()) return std::unexpected("cannot read the memory of process " + std::to_string(crash.pid));
  snapshot.maps = read_text(proc + "/maps");
  snapshot.status = read_text(proc + "/status");
  const auto maps = parse_maps(snapshot.maps);

  // The crashed thread's registers come from the saved context in the message, showing the state
  // at the fault rather than where the thread now waits.
  ThreadSnapshot crashed{.tid = crash.tid, .registers = registers_from_crash(crash), .stack_start = 0, .stack = {}};
  read_stack(crashed, maps, memory);
  snapshot.threads.push_back(std::move(crashed));
  for (const pid_t tid : suspension.threads()) {
    if (tid == crash.tid) continue;
    user_regs_struct regs{};
    user_fpregs_struct fp{};
    // Threads whose general registers cannot be read are left out; a failed FP read leaves fp
    // zeroed.
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) continue;
    ptrace(PTRACE_GETFPREGS, tid, nullptr, &fp);
    ThreadSnapshot thread{.tid = tid, .registers = registers_from_ptrace(regs, fp), .stack_start = 0, .stack = {}};
    read_stack(thread, maps, memory);
    snapshot.threads.push_back(std::move(thread));
  }
  snapshot.modules = find_modules(maps, memory);
  // The Suspension is destroyed after this, releasing every thread only once all memory and
  // registers are read.
  return snapshot;
}

}  // namespace sentry::minidump
