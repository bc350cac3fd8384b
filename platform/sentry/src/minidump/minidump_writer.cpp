/*
 * Turns a ProcessSnapshot into minidump bytes. Buffer appends blocks and returns their offsets
 * (RVAs) from the file start, padding to 8 bytes between blocks. minidump_bytes reserves space for
 * the header, appends each stream and records a directory entry for it, writes the directory last
 * and then fills the header in place at offset 0. Thread entries point at their context and stack
 * blocks, and the exception stream reuses the crashed thread's context location, so threads must
 * be written before it.
 */
#include "minidump_writer.hpp"

#include <cpuid.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <ctime>
#include <span>

#include "dump_format.hpp"

namespace sentry::minidump {
namespace {

namespace f = format;

// Offsets are returned as 32-bit RVAs counted from the start of the buffer.
class Buffer {
 public:
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }

  // Pads with zero bytes up to the next multiple of 8, for example 13 bytes to 16; an aligned size
  // is unchanged.
  void align() { bytes_.resize((bytes_.size() + 7) & ~std::size_t{7}); }

  std::uint32_t append_bytes(const void* data, std::size_t size) {
    const auto rva = this->size();
    bytes_.append(static_cast<const char*>(data), size);
    return rva;
  }
  template <class T>
  std::uint32_t append(const T& value) {
    return append_bytes(&value, sizeof value);
  }
  template <class T>
  void put(std::uint32_t rva, const T& value) {
    std::memcpy(bytes_.data() + rva, &value, sizeof value);
  }
  std::uint32_t reserve(std::size_t size) {
    const std::string zeros(size, '\0');
    return append_bytes(zeros.data(), zeros.size());
  }

  // A count followed directly by its entries.
  template <class T>
  std::uint32_t append_list(const std::vector<T>& items) {
    align();
    // Entries follow the 4-byte count with no padding, so the first one starts at rva + 4.
    const auto rva = append(static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items) append(item);
    return rva;
  }

  // A length-prefixed, NUL-terminated UTF-16LE string.
  std::uint32_t append_string(std::string_view utf8) {
    align();
    const auto units = utf16(utf8);
    // The length counts bytes without the terminator, so "ab" is stored as 4, then four bytes of
    // text, then two zero bytes.
    const auto length = static_cast<std::uint32_t>(units.size() * 2);
    const auto rva = append(length);
    bytes_.append(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    bytes_.append(2, '\0');
    return rva;
  }

  std::string take() { return std::move(bytes_); }

 private:
  // Bytes that are not UTF-8 become U+FFFD; paths are bytes on Linux.
  static std::u16string utf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      // The lead byte sets how many continuation bytes follow: 0xC3 needs 1, 0xE2 needs 2, 0xF0
      // needs 3; a stray continuation byte or 0xF8 and above gives -1.
      const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : -1;
      char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1f : extra == 2 ? c & 0x0f : c & 0x07;
      // For multibyte sequences this checks that all continuation bytes are still inside the
      // input.
      bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size() + (extra == 0 ? 1 : 0);
      for (int k = 1; ok && k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        ok = (next & 0xc0) == 0x80;
        cp = (cp << 6) | (next & 0x3f);
      }
      // A bad sequence, a value past U+10FFFF or a surrogate becomes U+FFFD and advances one byte,
      // so the following bytes are tried as new sequences.
      if (!ok || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        out += u'\ufffd';
        ++i;
        continue;
      }
      // Example: U+1F600 minus 0x10000 is 0xF600, giving the pair 0xD800 + 0x3D = 0xD83D and
      // 0xDC00 + 0x200 = 0xDE00.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xd800 + (cp >> 10));
        out += static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
      } else {
        out += static_cast<char16_t>(cp);
      }
      i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
  }

  std::string bytes_;
};

f::ContextAmd64 context_of(const Registers& r) {
  f::ContextAmd64 c{};
  c.context_flags = f::kContextAmd64Full;
  // MXCSR sits at byte 24 of the FXSAVE image.
  std::memcpy(&c.mx_csr, r.fxsave.data() + 24, sizeof c.mx_csr);
  c.cs = r.cs, c.ds = r.ds, c.es = r.es, c.fs = r.fs, c.gs = r.gs, c.ss = r.ss;
  c.eflags = static_cast<std::uint32_t>(r.eflags);
  c.rax = r.rax, c.rcx = r.rcx, c.rdx = r.rdx, c.rbx = r.rbx;
  c.rsp = r.rsp, c.rbp = r.rbp, c.rsi = r.rsi, c.rdi = r.rdi;
  c.r8 = r.r8, c.r9 = r.r9, c.r10 = r.r10, c.r11 = r.r11;
  c.r12 = r.r12, c.r13 = r.r13, c.r14 = r.r14, c.r15 = r.r15;
  c.rip = r.rip;
  std::memcpy(c.float_save, r.fxsave.data(), sizeof c.float_save);
  return c;
}

f::SystemInfo system_info(std::uint32_t csd_rva) {
  f::SystemInfo info{};
  info.processor_architecture = f::kArchitectureAmd64;
  info.platform_id = f::kPlatformLinux;
  info.csd_version_rva = csd_rva;
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // Clamped to 1..255 because the field holds one byte.
  info.number_of_processors = static_cast<std::uint8_t>(cpus > 255 ? 255 : cpus < 1 ? 1 : cpus);
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
    // CPUID leaf 0 returns the vendor text in EBX, EDX, ECX order.
    info.vendor_id[0] = ebx, info.vendor_id[1] = edx, info.vendor_id[2] = ecx;
  }
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    info.version_information = eax;
    info.feature_information = edx;
    // Family, model and stepping come from bits 8-11, 4-7 and 0-3, widened by extended fields; for
    // eax 0x000906ea this gives level 6 and revision (0x9e << 8) | 0xa = 0x9e0a.
    const unsigned family = (eax >> 8) & 0xf;
    const unsigned model = (eax >> 4) & 0xf;
    info.processor_level = static_cast<std::uint16_t>(family == 0xf ? family + ((eax >> 20) & 0xff) : family);
    info.processor_revision = static_cast<std::uint16_t>(
        ((family == 0x6 || family == 0xf ? model | (((eax >> 16) & 0xf) << 4) : model) << 8) | (eax & 0xf));
  }
  utsname names{};
  uname(&names);
  // Reads up to three dot-separated leading numbers of the kernel release; parsing stops at the
  // first number not followed by a dot, and unread parts stay 0.
  std::uint32_t* parts[] = {&info.major_version, &info.minor_version, &info.build_number};
  const char* at = names.release;
  const char* end = names.release + std::strlen(names.release);
  for (auto* part : parts) {
    const auto [next, ec] = std::from_chars(at, end, *part);
    if (ec != std::errc{} || next == end || *next != '.') break;
    at = next + 1;
  }
  return info;
}

std::string csd_text() {
  utsname names{};
  uname(&names);
  return std::string(names.sysname) + " " + names.release + " " + names.version + " " + names.machine;
}

}  // namespace

std::string minidump_bytes(const ProcessSnapshot& snapshot) {
  Buffer out;
  // Space for the header comes first so every stream lands after it; the header is written last,
  // once the directory offset is known.
  out.reserve(sizeof(f::Header));
  std::vector<f::Directory> directory;
  // The size is everything appended since rva, so each call must come right after its stream's
  // append.
  auto stream = [&](std::uint32_t type, std::uint32_t rva) { directory.push_back({type, {out.size() - rva, rva}}); };

  // The descriptive text is written before the system info so its offset can be stored in it.
  const auto csd = out.append_string(csd_text());
  out.align();
  const auto system_rva = out.append(system_info(csd));
  stream(f::kSystemInfo, system_rva);

  std::vector<f::Thread> threads;
  std::vector<f::MemoryDescriptor> memory;
  f::Location crashed_context{};
  for (const auto& t : snapshot.threads) {
    out.align();
    const auto context = context_of(t.registers);
    const f::Location context_location{sizeof context, out.append(context)};
    out.align();
    const f::MemoryDescriptor stack{
        t.stack_start, {static_cast<std::uint32_t>(t.stack.size()), out.append_bytes(t.stack.data(), t.stack.size())}};
    // Kept for the exception stream, which points at the same context block rather than a copy.
    if (t.tid == snapshot.crashed_tid) crashed_context = context_location;
    // Suspend count, priority class and priority are zero, and the TEB field carries fs_base.
    threads.push_back({static_cast<std::uint32_t>(t.tid), 0, 0, 0, t.registers.fs_base, stack, context_location});
    // Threads with no stack copy still appear in the list but add no memory range.
    if (!t.stack.empty()) memory.push_back(stack);
  }
  const auto thread_rva = out.append_list(threads);
  stream(f::kThreadList, thread_rva);

  std::vector<f::Module> modules;
  for (const auto& m : snapshot.modules) {
    f::Module module{};
    module.base_of_image = m.base;
    // Module size is cut to 32 bits to fit the field.
    module.size_of_image = static_cast<std::uint32_t>(m.size);
    module.module_name_rva = out.append_string(m.path);
    if (!m.build_id.empty()) {
      out.align();
      const auto rva = out.append(f::kCodeViewElf);
      out.append_bytes(m.build_id.data(), m.build_id.size());
      // The record is the 4-byte signature followed by the raw build id, hence 4 + id length.
      module.cv_record = {static_cast<std::uint32_t>(4 + m.build_id.size()), rva};
    }
    modules.push_back(module);
  }
  const auto module_rva = out.append_list(modules);
  stream(f::kModuleList, module_rva);

  const auto memory_rva = out.append_list(memory);
  stream(f::kMemoryList, memory_rva);

  // On Linux the exception code is the signal number and the flags its si_code.
  f::ExceptionStream exception{};
  exception.thread_id = static_cast<std::uint32_t>(snapshot.crashed_tid);
  exception.record.exception_code = static_cast<std::uint32_t>(snapshot.signal);
  exception.record.exception_flags = static_cast<std::uint32_t>(snapshot.code);
  exception.record.exception_address = snapshot.fault_address;
  exception.thread_context = crashed_context;
  out.align();
  const auto exception_rva = out.append(exception);
  stream(f::kException, exception_rva);

  out.align();
  // The maps and status text go in verbatim as their own streams.
  const auto maps_rva = out.append_bytes(snapshot.maps.data(), snapshot.maps.size());
  stream(f::kLinuxMaps, maps_rva);
  out.align();
  const auto status_rva = out.append_bytes(snapshot.status.data(), snapshot.status.size());
  stream(f::kLinuxProcStatus, status_rva);

  out.align();
  const auto directory_rva = out.size();
  for (const auto& entry : directory) out.append(entry);
  // The header records the number of streams, the directory offset and the current time.
  out.put(0, f::Header{f::kSignature, f::kVersion, static_cast<std::uint32_t>(directory.size()), directory_rva, 0,
                       static_cast<std::uint32_t>(std::time(nullptr)), 0});
  return out.take();
}

}  // namespace sentry::minidump
