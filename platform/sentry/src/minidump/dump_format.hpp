/*
 * Declares the packed on-disk records of a minidump: the header, the stream directory, thread,
 * module, exception and system-info records, and the AMD64 register context. Records point at each
 * other through Location, a byte count plus an RVA, which is a byte offset from the start of the
 * file. The static_asserts pin each record to its size in the format, so an added or mistyped
 * field stops the build instead of shifting every later offset.
 */
#pragma once
// The minidump file format's records, as debuggers and the service read them.
// All fields are little-endian; records are packed to 4 bytes.
#include <cstdint>

namespace sentry::minidump::format {

inline constexpr std::uint32_t kSignature = 0x504d444d;  // "MDMP"
inline constexpr std::uint32_t kVersion = 0xa793;

// Values for Directory::stream_type, telling a reader which record an entry locates.
enum StreamType : std::uint32_t {
  kThreadList = 3,
  kModuleList = 4,
  kMemoryList = 5,
  kException = 6,
  kSystemInfo = 7,
  kLinuxProcStatus = 0x47670004,
  kLinuxMaps = 0x47670009,
};

inline constexpr std::uint16_t kArchitectureAmd64 = 9;
inline constexpr std::uint32_t kPlatformLinux = 0x8201;
inline constexpr std::uint32_t kCodeViewElf = 0x4270454c;  // "BpEL": a GNU build id follows
// CONTEXT_AMD64 with its control, integer, segment and floating-point parts.
inline constexpr std::uint32_t kContextAmd64Full = 0x0010000f;

#pragma pack(push, 4)

// rva is a byte offset from the start of the file, and data_size is the number of bytes there.
struct Location {
  std::uint32_t data_size;
  std::uint32_t rva;
};

// start is an address in the crashed process; memory locates the copied bytes in the file.
struct MemoryDescriptor {
  std::uint64_t start;
  Location memory;
};

// stream_count Directory entries begin at directory_rva; e.g. a directory placed right after this
// header has directory_rva 32.
struct Header {
  std::uint32_t signature;
  std::uint32_t version;
  std::uint32_t stream_count;
  std::uint32_t directory_rva;
  std::uint32_t checksum;
  std::uint32_t time_date_stamp;
  std::uint64_t flags;
};

struct Directory {
  std::uint32_t stream_type;
  Location location;
};

// stack locates the thread's copied stack memory, and context locates its ContextAmd64 record.
struct Thread {
  std::uint32_t thread_id;
  std::uint32_t suspend_count;
  std::uint32_t priority_class;
  std::uint32_t priority;
  std::uint64_t teb;
  MemoryDescriptor stack;
  Location context;
};

// context_flags says which parts hold data, e.g. kContextAmd64Full for all four; float_save takes
// the 512-byte floating-point state.
struct ContextAmd64 {
  std::uint64_t home[6];
  std::uint32_t context_flags;
  std::uint32_t mx_csr;
  std::uint16_t cs, ds, es, fs, gs, ss;
  std::uint32_t eflags;
  std::uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
  std::uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
  std::uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  std::uint64_t rip;
  std::uint8_t float_save[512];
  std::uint8_t vector_register[26 * 16];
  std::uint64_t vector_control;
  std::uint64_t debug_control;
  std::uint64_t last_branch_to_rip, last_branch_from_rip;
  std::uint64_t last_exception_to_rip, last_exception_from_rip;
};

struct FixedFileInfo {
  std::uint32_t values[13];
};

// module_name_rva points at the name; cv_record locates the identity record, tagged kCodeViewElf
// when a build id follows.
struct Module {
  std::uint64_t base_of_image;
  std::uint32_t size_of_image;
  std::uint32_t checksum;
  std::uint32_t time_date_stamp;
  std::uint32_t module_name_rva;
  FixedFileInfo version_info;
  Location cv_record;
  Location misc_record;
  std::uint64_t reserved0;
  std::uint64_t reserved1;
};

// number_parameters tells how many of the 15 exception_information slots are used.
struct ExceptionRecord {
  std::uint32_t exception_code;
  std::uint32_t exception_flags;
  std::uint64_t exception_record;
  std::uint64_t exception_address;
  std::uint32_t number_parameters;
  std::uint32_t unused_alignment;
  std::uint64_t exception_information[15];
};

// thread_context locates the register context of the thread named by thread_id.
struct ExceptionStream {
  std::uint32_t thread_id;
  std::uint32_t alignment;
  ExceptionRecord record;
  Location thread_context;
};

// processor_architecture takes values such as kArchitectureAmd64, and platform_id values such as
// kPlatformLinux.
struct SystemInfo {
  std::uint16_t processor_architecture;
  std::uint16_t processor_level;
  std::uint16_t processor_revision;
  std::uint8_t number_of_processors;
  std::uint8_t product_type;
  std::uint32_t major_version;
  std::uint32_t minor_version;
  std::uint32_t build_number;
  std::uint32_t platform_id;
  std::uint32_t csd_version_rva;
  std::uint16_t suite_mask;
  std::uint16_t reserved2;
  std::uint32_t vendor_id[3];
  std::uint32_t version_information;
  std::uint32_t feature_information;
  std::uint32_t amd_extended_cpu_features;
};

#pragma pack(pop)

static_assert(sizeof(Header) == 32);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(MemoryDescriptor) == 16);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(ContextAmd64) == 1232);
// In Module, reserved0 sits at offset 92, which only 4-byte packing allows; natural alignment
// would pad it to 96 and make the record 112 bytes.
static_assert(sizeof(Module) == 108);
static_assert(sizeof(ExceptionStream) == 168);
static_assert(sizeof(SystemInfo) == 56);

}  // namespace sentry::minidump::format
