/*
 * Checks, as root, how replace_file_contents treats a range of planted files. It should replace by
 * rename only where the new file would keep every owner, mode and link detail. It should write
 * into the existing file where a rename would change any of them, and refuse with the system's
 * EACCES message where the writer may not write. Each case gets a fresh numbered folder holding an
 * old file; its plant step then changes owners, modes, links or the file itself before a forked
 * writer runs.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

#include "system/file_replace.hpp"
#include "system/testing/temp_dir.hpp"

namespace sys {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr uid_t kNobody = 65534;
constexpr uid_t kSomeoneElse = 4321;

// The outcome of replace_file_contents in a child process, run as `user`
// when given: an empty text for success, otherwise the error.
std::optional<std::string> replace_as(std::optional<uid_t> user, const fs::path& path, std::string_view bytes) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(2);
    auto written = replace_file_contents(path, bytes);
    const std::string text = written ? "" : written.error();
    [[maybe_unused]] auto sent = ::write(channel[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[256];
  // Reading to end of file terminates because every write end is closed: the parent's right after
  // the fork, the child's when it exits.
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(channel[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

void own(const fs::path& path, uid_t user, gid_t group, mode_t mode) {
  ASSERT_EQ(::chown(path.c_str(), user, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

enum class Outcome { replaced, in_place, created, refused };

TEST(ReplaceFileContents, RenamesOnlyWhereThatChangesNothingElseAndOtherwiseWritesInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  testing::TempDir home;
  // TempDir makes the folder 0700. Opening it to 0755 lets a writer running as kNobody reach the
  // case folders inside.
  own(home.path(), 0, 0, 0755);
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& file)> plant;
    std::optional<uid_t> writer;
    Outcome outcome;
    std::string error;
  };
  // A file the writer cannot unlink, a file owned by another user, a file whose group a setgid
  // folder would not give a new file, a hard-linked file and a device node are all expected to be
  // written in place. A renamed copy would change owner, group, link count or kind.
  const Case cases[] = {
      {"the writer's own file in its own folder",
       [](const fs::path&, const fs::path& file) { own(file, 0, 0, 0640); }, std::nullopt, Outcome::replaced, ""},
      {"a new file", [](const fs::path&, const fs::path& file) { fs::remove(file); }, std::nullopt,
       Outcome::created, ""},
      {"a writable file in a folder the writer cannot write",
       [](const fs::path&, const fs::path& file) { own(file, kNobody, kNobody, 0644); }, kNobody, Outcome::in_place,
       ""},
      {"another user's world-writable file in a sticky folder",
       [](const fs::path& folder, const fs::path& file) {
         own(folder, 0, 0, 01777);
         own(file, kSomeoneElse, kSomeoneElse, 0666);
       },
       kNobody, Outcome::in_place, ""},
      {"another user's group-writable file",
       [](const fs::path&, const fs::path& file) { own(file, kSomeoneElse, kSomeoneElse, 0664); }, std::nullopt,
       Outcome::in_place, ""},
      {"a file whose group differs from the one its folder gives new files",
       [](const fs::path& folder, const fs::path& file) {
         own(folder, 0, kSomeoneElse, 02755);
         own(file, 0, 0, 0644);
       },
       std::nullopt, Outcome::in_place, ""},
      {"a file with a second hard link",
       [](const fs::path& folder, const fs::path& file) { fs::create_hard_link(file, folder / "second-name"); },
       std::nullopt, Outcome::in_place, ""},
      {"a device node like /dev/null",
       [](const fs::path&, const fs::path& file) {
         fs::remove(file);
         ASSERT_EQ(::mknod(file.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
       },
       std::nullopt, Outcome::in_place, ""},
      {"a read-only file in a writable folder",
       [](const fs::path& folder, const fs::path& file) {
         own(folder, kNobody, kNobody, 0755);
         own(file, kNobody, kNobody, 0444);
       },
       kNobody, Outcome::refused, std::system_category().message(EACCES)},
      {"a new file in a folder the writer cannot write", [](const fs::path&, const fs::path& file) { fs::remove(file); },
       kNobody, Outcome::refused, std::system_category().message(EACCES)},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = home.path() / std::to_string(++index);
    const fs::path file = folder / "saved.txt";
    write_file(file, "the old, longer content");
    own(folder, 0, 0, 0755);
    c.plant(folder, file);
    const bool existed = fs::exists(fs::symlink_status(file));
    const struct stat before = stat_of(file);
    // Counted so the check below allows exactly one extra entry, for a created file, and none
    // otherwise.
    const auto names_before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());

    const std::optional<std::string> error = replace_as(c.writer, file, "new");
    ASSERT_TRUE(error.has_value()) << "the writer could not run";
    EXPECT_EQ(*error, c.error);
    const struct stat after = stat_of(file);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              names_before + (c.outcome == Outcome::created ? 1 : 0))
        << "no temporary file is left behind";
    // Refused and created cases skip the metadata comparison below. Replaced and in-place cases
    // differ only in whether the inode number changes.
    switch (c.outcome) {
      case Outcome::refused:
        if (existed) EXPECT_EQ(read_file(file), "the old, longer content");
        else EXPECT_FALSE(fs::exists(file));
        continue;
      case Outcome::created:
        EXPECT_EQ(read_file(file), "new");
        continue;
      case Outcome::replaced:
        EXPECT_NE(after.st_ino, before.st_ino) << "crash-safe replacement by rename";
        break;
      case Outcome::in_place:
        EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
        break;
    }
    // Only a regular file's content can be read back; a write to the device node goes to the
    // device.
    if (S_ISREG(before.st_mode)) EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    // With a second hard link, the in-place write must be visible through the other name too.
    if (before.st_nlink > 1) EXPECT_EQ(read_file(folder / "second-name"), "new");
  }
}

}  // namespace
}  // namespace sys
