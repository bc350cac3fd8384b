#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "system/file_replace.hpp"
#include "temporary_home.hpp"

namespace sys {
namespace {

namespace fs = std::filesystem;
using tessavondri::testing::read_file;
using tessavondri::testing::write_file;

constexpr uid_t kNobody = 65534;

// Runs `work` on a thread of its own as an ordinary user. The raw system call
// changes only that thread's effective user, so the rest of the test process
// keeps its rights; false when the switch is not possible.
template <class Work>
bool as_ordinary_user(Work work) {
  bool switched = false;
  std::thread([&] {
    const uid_t before = ::geteuid();
    if (before != 0) {
      switched = true;
      work();
      return;
    }
    if (::syscall(SYS_setresuid, -1, kNobody, -1) != 0) return;
    switched = true;
    work();
    ::syscall(SYS_setresuid, -1, before, -1);
  }).join();
  return switched;
}

TEST(ReplaceFileContents, KeepsTheRefusalsOfAPlainWriteForAnOrdinaryUser) {
  tessavondri::testing::TemporaryHome home;
  const fs::path open_folder = home.root() / "open";
  const fs::path closed_folder = home.root() / "closed";
  write_file(open_folder / "read-only.txt", "old");
  write_file(closed_folder / "writable.txt", "old");
  for (const fs::path& path : {open_folder, closed_folder, open_folder / "read-only.txt", closed_folder / "writable.txt"})
    ASSERT_EQ(::chown(path.c_str(), ::geteuid() == 0 ? kNobody : ::geteuid(), -1), 0);
  // The thread keeps the root group, so the group bits are the ones that count.
  fs::permissions(home.root(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(open_folder / "read-only.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(closed_folder, fs::perms::owner_read | fs::perms::owner_exec);

  std::expected<void, std::string> read_only, closed;
  ASSERT_TRUE(as_ordinary_user([&] {
    read_only = replace_file_contents(open_folder / "read-only.txt", "new");
    closed = replace_file_contents(closed_folder / "writable.txt", "new");
  })) << "cannot act as an ordinary user here";

  ASSERT_FALSE(read_only);
  EXPECT_EQ(read_only.error(), std::system_category().message(EACCES));
  EXPECT_EQ(read_file(open_folder / "read-only.txt"), "old");
  // Unlike a write in place, the replacement needs the folder's permission too.
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), std::system_category().message(EACCES));
  EXPECT_EQ(read_file(closed_folder / "writable.txt"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(open_folder), fs::directory_iterator()), 1);
  fs::permissions(closed_folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace sys
