/*
 * Tests unpack_tar_gz, which extracts a gzip tar into a destination folder within UnpackLimits.
 * The Unpack fixture owns a temporary folder with a "dest" subfolder. unpack() writes the entries
 * to a.tar.gz with write_tar_gz and extracts them there, and bytes_on_disk() adds up the sizes of
 * the regular files under dest. The cases cover a normal tree, entries that escape or misuse the
 * folder, size limits, a write the system refuses, and damaged archives.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.hpp"
#include "update_kit/unpack.hpp"

namespace {

namespace fs = std::filesystem;
using update_kit::testing::EntryKind;
using update_kit::testing::TarEntry;
using sys::testing::TempDir;

class Unpack : public ::testing::Test {
 protected:
  // dest must exist before unpacking; the looping tests recreate it empty for each case.
  Unpack() { fs::create_directory(dest()); }
  fs::path dest() const { return tmp_.path() / "dest"; }
  fs::path archive() const { return tmp_.path() / "a.tar.gz"; }
  std::expected<void, std::string> unpack(const std::vector<TarEntry>& entries,
                                          const update_kit::UnpackLimits& limits = {}) {
    update_kit::testing::write_tar_gz(archive(), entries);
    return update_kit::unpack_tar_gz(archive(), dest(), limits);
  }
  // lstat looks at links themselves and only regular files count, so a symlink to a file is not
  // counted twice.
  std::uint64_t bytes_on_disk() const {
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(dest())) {
      struct stat st {};
      if (lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
    }
    return total;
  }
  TempDir tmp_;
};

TEST_F(Unpack, WritesTheTreeWithItsModesAndInnerLinks) {
  // Names with a "./" prefix and parent folders without their own entries must both work; the
  // links point inside the tree, one relative to a subfolder.
  auto ok = unpack({
      {"./", EntryKind::Directory, "", 0755},
      {"./index.html", EntryKind::File, "<p>new</p>"},
      {"./_next/static/chunks/app.js", EntryKind::File, "run()"},  // parents without entries
      {"./bin/tool", EntryKind::File, "#!/bin/sh\n", 04755},
      {"./empty", EntryKind::File, ""},
      {"./docs/", EntryKind::Directory, "", 0700},
      {"./docs/latest", EntryKind::Symlink, "../_next/static/chunks/app.js"},
      {"./chunks", EntryKind::Symlink, "_next/static/chunks"},
  });
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(sys::testing::read_file(dest() / "index.html"), "<p>new</p>");
  // Reading through docs/latest and chunks/ shows that both links resolve inside dest.
  EXPECT_EQ(sys::testing::read_file(dest() / "docs/latest"), "run()");
  EXPECT_EQ(sys::testing::read_file(dest() / "chunks/app.js"), "run()");
  EXPECT_TRUE(fs::is_regular_file(dest() / "empty"));
  struct stat st {};
  ASSERT_EQ(stat((dest() / "bin/tool").c_str(), &st), 0);
  // 04755 comes out as 0755: the execute bits are kept and set-uid is cleared.
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "execute kept, set-uid dropped";
}

// Each case puts an ordinary file first, so the refusal comes after something has already been
// written.
TEST_F(Unpack, RefusesEntriesThatWouldLeaveOrAbuseTheFolder) {
  // The target "escaped" lies beside dest, so any entry that left the folder would create it; each
  // case checks that it never appears.
  const std::string outside = (tmp_.path() / "escaped").string();
  const TarEntry first{"index.html", EntryKind::File, "ok"};
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
    std::string error;
  } cases[] = {
      {"parent path", {first, {"../escaped", EntryKind::File, "x"}}, "the archive holds an unsafe path: ../escaped"},
      {"parent inside a path", {first, {"a/../../escaped", EntryKind::File, "x"}},
       "the archive holds an unsafe path: a/../../escaped"},
      {"absolute path", {first, {outside, EntryKind::File, "x"}}, "the archive holds an unsafe path: " + outside},
      {"link above the folder", {first, {"out", EntryKind::Symlink, "../escaped"}},
       "the archive holds a link that leaves its folder: out"},
      {"link climbing from a subfolder", {first, {"sub/out", EntryKind::Symlink, "../../escaped"}},
       "the archive holds a link that leaves its folder: sub/out"},
      {"absolute link", {first, {"out", EntryKind::Symlink, outside}},
       "the archive holds a link that leaves its folder: out"},
      {"climbing out of a linked folder",
       {first, {"here", EntryKind::Symlink, "."}, {"out", EntryKind::Symlink, "here/../escaped"}},
       "the archive holds a link that leaves its folder: out"},
      {"writing through a link", {first, {"dir", EntryKind::Symlink, "."}, {"dir/x", EntryKind::File, "x"}},
       "the archive writes below a link or a file: dir/x"},
      {"hard link", {first, {"h", EntryKind::Hardlink, "index.html"}}, "the archive holds a hard link: h"},
      {"fifo", {first, {"pipe", EntryKind::Fifo, ""}}, "the archive holds a special file: pipe"},
      {"device", {first, {"null", EntryKind::CharDevice, ""}}, "the archive holds a special file: null"},
      {"same file twice", {first, first},
       "the archive holds a path twice or one that cannot be written: index.html"},
  };
  for (const auto& c : cases) {
    // dest is emptied before each case so one case's files cannot collide with the next.
    fs::remove_all(dest());
    fs::create_directory(dest());
    auto result = unpack(c.entries);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    // symlink_status also counts a dangling link named "escaped" as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp_.path() / "escaped"))) << c.name;
  }
}

TEST_F(Unpack, SizesBeyondTheLimitsAreRefusedBeforeTheyAreWritten) {
  // 10000 is the total limit and 4000 the per-file limit, as the error texts show.
  const update_kit::UnpackLimits limits{10000, 4000};
  const std::string file(3000, 'f');
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
    std::string error;
  } cases[] = {
      {"one file too large", {{"index.html", EntryKind::File, std::string(4001, 'x')}},
       "the archive holds a file larger than the limit of 4000 bytes: index.html"},
      {"too much in all",
       {{"a", EntryKind::File, file}, {"b", EntryKind::File, file}, {"c", EntryKind::File, file},
        {"d", EntryKind::File, file}},
       "the archive unpacks to more than the limit of 10000 bytes"},
      // A few bytes of data that declare a huge file: the hole counts in full.
      {"sparse file", {{"index.html", EntryKind::File, "<p>", 0644, std::uint64_t{64} << 20}},
       "the archive holds a file larger than the limit of 4000 bytes: index.html"},
  };
  // Four files of 3000 bytes make 12000 in all, over 10000 though each is under 4000; the sparse
  // file declares 64 MiB against 3 bytes of data.
  for (const auto& c : cases) {
    fs::remove_all(dest());
    fs::create_directory(dest());
    auto result = unpack(c.entries, limits);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    // What stays on disk never goes over the total limit, even in the 12000-byte case.
    EXPECT_LE(bytes_on_disk(), limits.max_total_bytes) << c.name;
  }
  // archive() still holds the last case, whose declared 64 MiB compresses to under 4096 bytes.
  EXPECT_LT(fs::file_size(archive()), 4096u) << "the sparse archive is small";

  fs::remove_all(dest());
  fs::create_directory(dest());
  // Exactly at both limits passes: a 4000-byte file and two of 3000 bytes make 10000.
  auto at_limits = unpack({{"a", EntryKind::File, std::string(4000, 'a')}, {"b", EntryKind::File, file},
                           {"c", EntryKind::File, file}},
                          limits);
  EXPECT_TRUE(at_limits) << at_limits.error();
}

// The helper unpacks in a child whose file-size limit stands in for a full
// disk: the system's refusal is named, not only the failure.
TEST_F(Unpack, AWriteTheSystemRefusesSaysWhy) {
  // A 256 KiB file against the child's 64 KiB RLIMIT_FSIZE makes the write fail partway.
  update_kit::testing::write_tar_gz(archive(), {{"index.html", EntryKind::File, std::string(256 * 1024, 'x')}});
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  if (child == 0) {
    const rlimit small{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    // With SIGXFSZ ignored, the oversized write fails with EFBIG instead of killing the child, so
    // the helper can print the reason.
    signal(SIGXFSZ, SIG_IGN);
    dup2(err[1], 2);
    close(err[0]);
    execl(TV_UNPACK_HELPER, TV_UNPACK_HELPER, (tmp_.path() / "store").c_str(), archive().c_str(), nullptr);
    _exit(127);
  }
  // Closing the parent's write end lets read() return 0 once the child's copy closes.
  close(err[1]);
  std::string message;
  char buffer[512];
  // Reads to the end before waitpid, so a child blocked on a full pipe cannot hang the test.
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // After the common prefix the message gives the entry name and the system's reason.
  EXPECT_EQ(message, "the archive could not be unpacked: index.html: File too large\n");
}

TEST_F(Unpack, DamagedArchivesAreErrors) {
  update_kit::testing::write_tar_gz(archive(), {{"index.html", EntryKind::File, std::string(100000, 'x')},
                                           {"more.html", EntryKind::File, std::string(100000, 'y')}});
  const std::string whole = sys::testing::read_file(archive());
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"not an archive", "<html>not found</html>"},
      {"empty file", ""},
      // libarchive gives no reason for this one.
      {"a gzip header before bytes that do not inflate",
       std::string("\x1f\x8b\x08\x00\x06\x22\x6b\x7b\x9c\xc2\xab\x00\xd0", 13)},
  };
  for (const auto& c : cases) {
    sys::testing::write_file(archive(), c.bytes);
    auto result = update_kit::unpack_tar_gz(archive(), dest());
    ASSERT_FALSE(result) << c.name;
    // Only the common "the archive " prefix is checked, because the reason differs from one kind
    // of damage to another.
    EXPECT_TRUE(result.error().starts_with("the archive ")) << c.name << ": " << result.error();
  }
}

}  // namespace
