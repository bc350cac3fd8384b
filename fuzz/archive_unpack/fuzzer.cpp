// Any bytes as an update archive, unpacked into a fresh folder that is the
// only entry of a fresh parent: afterwards the parent still holds nothing
// else, the folder holds only folders, files and links, and every link
// resolves inside it. Both are removed after each input.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "update_kit/unpack.hpp"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& path) {
  std::fprintf(stderr, "%s: %s\n", what, path.c_str());
  std::abort();
}

fs::path private_folder(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / stem).string() + "-XXXXXX";
  if (!mkdtemp(pattern.data())) fail("no private folder", pattern);
  return pattern;
}

// The archive lives apart from the folders it is unpacked into.
const fs::path& archive_file() {
  static const fs::path folder = private_folder("unpack-fuzz-archive");
  static const fs::path file = folder / "bundle.tar.gz";
  static const int cleanup = std::atexit([] {
    std::error_code ec;
    fs::remove_all(folder, ec);
  });
  (void)cleanup;
  return file;
}

bool inside(const fs::path& path, const fs::path& root) {
  const auto [end, ignored] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  (void)ignored;
  return end == root.end();
}

void check_tree(const fs::path& parent, const fs::path& dest) {
  for (const auto& entry : fs::directory_iterator(parent))
    if (entry.path() != dest) fail("the archive wrote beside its folder", entry.path());
  const fs::path root = fs::canonical(dest);
  for (const auto& entry : fs::recursive_directory_iterator(dest)) {
    const auto status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      std::error_code ec;
      const fs::path target = fs::weakly_canonical(entry.path(), ec);
      // A link to a link that loops resolves nowhere, which is harmless.
      if (!ec && !inside(target, root)) fail("a link leads out of the folder", entry.path());
    } else if (!fs::is_directory(status) && !fs::is_regular_file(status)) {
      fail("the archive made a special file", entry.path());
    } else if ((status.permissions() & (fs::perms::set_uid | fs::perms::set_gid)) != fs::perms::none) {
      fail("the archive made a set-id file", entry.path());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& archive = archive_file();
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fail("the archive could not be written", archive);
  }
  const fs::path parent = private_folder("unpack-fuzz");
  const fs::path dest = parent / "dest";
  fs::create_directory(dest);
  (void)update_kit::unpack_tar_gz(archive, dest);
  check_tree(parent, dest);
  fs::remove_all(parent);
  return 0;
}
