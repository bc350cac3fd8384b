/*
 * Reads a gzip tar with libarchive one header at a time and creates each entry itself through
 * descriptors, never by path from the process's working folder. Each path is split into checked
 * components, and its folders are opened one at a time below a descriptor for dest with
 * O_NOFOLLOW, so a link made by an earlier entry is never walked through. Budget carries declared
 * file sizes across entries, so the total limit covers the whole archive. The first refused or
 * failed entry stops the unpack, and what was already written stays in dest.
 */
#include "update_kit/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "update_kit/unique_fd.hpp"

namespace update_kit {
namespace {

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Error = std::unexpected<std::string>;

// libarchive leaves the text unset for some failures, such as a gzip header
// before bytes that do not inflate.
std::string reason(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "no reason given";
}

// What the entries so far have taken of the limits.
struct Budget {
  // Held by reference; the UnpackLimits passed to unpack_tar_gz must outlive the Budget.
  const UnpackLimits& limits;
  // The sum of the declared sizes of regular files accepted so far; folders and links cost
  // nothing, and it never exceeds max_total_bytes.
  std::uint64_t used = 0;
};

// A write that failed, with the system's reason (a full disk says so).
Error write_failed(std::string_view path, int error) {
  return Error("the archive could not be unpacked: " + std::string(path) + ": " + std::strerror(error));
}

// The components of a relative path, without empty and "." ones; nothing when
// the path is absolute or holds "..".
std::optional<std::vector<std::string>> safe_components(std::string_view path) {
  // "a/./b//c" gives {a, b, c}; "./" gives an empty list; "/etc/x", "a/../b" and "a/.." give
  // nothing.
  if (path.starts_with('/')) return std::nullopt;
  std::vector<std::string> parts;
  while (!path.empty()) {
    const auto sep = path.find('/');
    const auto part = path.substr(0, sep);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (sep == std::string_view::npos) break;
    path.remove_prefix(sep + 1);
  }
  return parts;
}

// Whether a link at `parents`/<name> with `target` resolves inside the root.
// ".." may only lead the target: the folders it climbs are real ones we made,
// while a ".." after a component could climb out of a linked folder.
bool link_stays_inside(std::size_t depth, std::string_view target) {
  // depth is the number of folders above the link. A link at a/b/l (depth 2) may target "../../x"
  // but not "../../../x", and "x/../y" is refused because its ".." follows a component.
  if (target.empty() || target.starts_with('/')) return false;
  std::size_t up = 0;
  bool descended = false;
  while (!target.empty()) {
    const auto sep = target.find('/');
    const auto part = target.substr(0, sep);
    if (part == "..") {
      if (descended || ++up > depth) return false;
    } else if (!part.empty() && part != ".") {
      descended = true;
    }
    if (sep == std::string_view::npos) break;
    target.remove_prefix(sep + 1);
  }
  return true;
}

// Opens (making it when absent) each folder of `parts` below `root`, never
// through a link.
std::expected<UniqueFd, std::string> open_parent(int root, const std::vector<std::string>& parts,
                                                 std::string_view path) {
  // Begins from a duplicate, so the caller's root descriptor survives as dir is replaced step by
  // step; the last component, the entry's own name, is not opened.
  UniqueFd dir(dup(root));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A missing folder is made 0755; EEXIST is tolerated because the reopen with O_NOFOLLOW then
    // decides what is really there.
    if (next < 0 && errno == ENOENT) {
      if (mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return write_failed(path, errno);
      next = openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Any failed open ends here, whether a link (O_NOFOLLOW) or a file sits at that name.
    if (next < 0) return Error("the archive writes below a link or a file: " + std::string(path));
    dir = UniqueFd(next);
  }
  return dir;
}

std::expected<void, std::string> write_file(archive* a, archive_entry* entry, int parent, const std::string& name,
                                            std::string_view path, Budget& budget) {
  // Tar headers always carry the size; data beyond it is damage.
  const auto declared = static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
  // Both limits are checked on the declared size before any byte is written. The total check
  // subtracts instead of adding so it cannot overflow: with 1 GiB allowed and 900 MiB used, a 200
  // MiB file is refused because only 124 MiB remain.
  if (declared > budget.limits.max_file_bytes)
    return Error("the archive holds a file larger than the limit of " + std::to_string(budget.limits.max_file_bytes) +
                 " bytes: " + std::string(path));
  if (declared > budget.limits.max_total_bytes - budget.used)
    return Error("the archive unpacks to more than the limit of " + std::to_string(budget.limits.max_total_bytes) +
                 " bytes");
  budget.used += declared;

  const mode_t perm = archive_entry_perm(entry);
  // The archive's bits are kept up to 0755 and owner read and write are always added, so 04775
  // becomes 0755 and 0500 becomes 0700; O_EXCL with O_NOFOLLOW refuses anything already at the
  // name, links included.
  UniqueFd out(openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      (perm & 0755) | 0600));
  // EEXIST, ELOOP and EISDIR mean something already sits at the name and are reported as a
  // duplicate; other errors keep the system's reason.
  if (!out && errno != EEXIST && errno != ELOOP && errno != EISDIR) return write_failed(path, errno);
  if (!out) return Error("the archive holds a path twice or one that cannot be written: " + std::string(path));
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    // Each block comes with its offset, which skips over the holes of a sparse entry; writing at
    // that offset leaves those gaps unwritten.
    const int rc = archive_read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return Error("the archive is damaged: " + reason(a));
    // Every block must lie within the declared size, tested without overflow: with 10 bytes
    // declared, a block of 3 at offset 8 is refused.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > declared || size > declared - static_cast<std::uint64_t>(offset))
      return Error("the archive is damaged: " + std::string(path) + " holds more than its declared size");
    const char* p = static_cast<const char*>(block);
    while (size > 0) {
      // Retries after EINTR and short writes, moving the offset on so each pwrite continues where
      // the last one stopped.
      const ssize_t n = pwrite(out.get(), p, size, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return write_failed(path, n < 0 ? errno : ENOSPC);
      p += n;
      size -= static_cast<std::size_t>(n);
      offset += n;
    }
  }
  // A sparse tail leaves the file short of its recorded size.
  if (ftruncate(out.get(), static_cast<off_t>(declared)) != 0)
    return write_failed(path, errno);
  return {};
}

// Path safety, hard links, the empty path and the type are all checked before anything is created,
// so a refused entry leaves nothing behind.
std::expected<void, std::string> unpack_entry(archive* a, archive_entry* entry, int root, Budget& budget) {
  const char* raw = archive_entry_pathname_utf8(entry);
  if (!raw) raw = archive_entry_pathname(entry);
  // A missing name becomes "", which gives an empty list of parts and so is accepted only as a
  // folder entry, like "./".
  const std::string path = raw ? raw : "";
  auto parts = safe_components(path);
  if (!parts) return Error("the archive holds an unsafe path: " + path);
  const mode_t type = archive_entry_filetype(entry);
  if (archive_entry_hardlink(entry)) return Error("the archive holds a hard link: " + path);
  if (parts->empty()) {
    if (type == AE_IFDIR) return {};  // the root itself, "./"
    return Error("the archive holds an unsafe path: " + path);
  }
  if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
    return Error("the archive holds a special file: " + path);

  auto parent = open_parent(root, *parts, path);
  if (!parent) return std::unexpected(parent.error());
  const std::string& name = parts->back();
  switch (type) {
    case AE_IFDIR: {
      // An existing real folder is accepted, since open_parent may have made it for an earlier
      // entry; AT_SYMLINK_NOFOLLOW keeps a link to a folder from passing as one.
      if (mkdirat(parent->get(), name.c_str(), 0755) == 0) return {};
      if (errno != EEXIST) return write_failed(path, errno);
      struct stat st {};
      if (errno == EEXIST && fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return {};
      return Error("the archive writes below a link or a file: " + path);
    }
    case AE_IFLNK: {
      const char* target = archive_entry_symlink_utf8(entry);
      if (!target) target = archive_entry_symlink(entry);
      // The depth handed over is the number of folders above the link's own name.
      if (!target || !link_stays_inside(parts->size() - 1, target))
        return Error("the archive holds a link that leaves its folder: " + path);
      // symlinkat never replaces a name, so one already taken is reported as a duplicate.
      if (symlinkat(target, parent->get(), name.c_str()) != 0) {
        if (errno != EEXIST) return write_failed(path, errno);
        return Error("the archive holds a path twice or one that cannot be written: " + path);
      }
      return {};
    }
    // Only regular files reach this point.
    default: return write_file(a, entry, parent->get(), name, path, budget);
  }
}

}  // namespace

std::expected<void, std::string> unpack_tar_gz(const std::filesystem::path& file, const std::filesystem::path& dest,
                                               const UnpackLimits& limits) {
  Budget budget{limits};
  // dest must be a real folder and not a link; every entry is created relative to this descriptor.
  UniqueFd root(open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return Error("the folder for the update could not be opened: " + dest.string());
  Archive a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), file.c_str(), 64 * 1024) != ARCHIVE_OK)
    return Error("the archive could not be read: " + reason(a.get()));
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Headers that come with ARCHIVE_WARN are unpacked; only worse codes stop the loop.
    if (rc < ARCHIVE_WARN) return Error("the archive is damaged: " + reason(a.get()));
    if (auto ok = unpack_entry(a.get(), entry, root.get(), budget); !ok) return ok;
  }
  return {};
}

}  // namespace update_kit
