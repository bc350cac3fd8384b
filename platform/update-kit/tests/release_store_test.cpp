/*
 * Tests ReleaseStore, which keeps releases as folders under a root and a "current" symlink naming
 * the active one. stage() hands out a staging folder, commit() turns it into a release and
 * switches current, and prune() and remove_abandoned() delete what is not in use. commit_with()
 * runs stage, write and commit for a one-file release. The tests check that current moves only on
 * commit, that current() accepts only a link to a folder inside the store, and that dropped,
 * abandoned or killed stagings leave the earlier release current.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "support.hpp"
#include "update_kit/release_store.hpp"

namespace {

namespace fs = std::filesystem;
using update_kit::ReleaseStore;
using sys::testing::names_in;
using sys::testing::TempDir;

// Uses EXPECT because ASSERT only works in functions that return void; the staging is moved into
// commit, which consumes it.
fs::path commit_with(const ReleaseStore& store, std::string_view content) {
  auto staging = store.stage();
  EXPECT_TRUE(staging);
  sys::testing::write_file(staging->path() / "index.html", content);
  auto release = store.commit(std::move(*staging));
  EXPECT_TRUE(release) << release.error();
  return *release;
}

TEST(ReleaseStore, CommitSwitchesCurrentAndPruneKeepsOnlyWhatIsInUse) {
  TempDir tmp;
  ReleaseStore store(tmp.path() / "ota");
  // A fresh store has no current release.
  EXPECT_FALSE(store.current());

  const fs::path first = commit_with(store, "one");
  ASSERT_EQ(store.current(), first);
  EXPECT_EQ(sys::testing::read_file(*store.current() / "index.html"), "one");

  const fs::path second = commit_with(store, "two");
  const fs::path third = commit_with(store, "three");
  EXPECT_EQ(store.current(), third);
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "ota/current"));

  // Pruning keeps the named release (second) and current's target (third) and removes first, as
  // the listing shows.
  store.prune(second);
  EXPECT_THAT(names_in(store.root()), ::testing::UnorderedElementsAre("current", second.filename().string(),
                                                                     third.filename().string()));
}

TEST(ReleaseStore, AStagingDroppedBeforeCommitLeavesNothingAndCurrentAlone) {
  TempDir tmp;
  ReleaseStore store(tmp.path());
  const fs::path first = commit_with(store, "one");
  {
    // The staging leaves scope without a commit, and the listing below shows that its half-written
    // folder is gone.
    auto staging = store.stage();
    ASSERT_TRUE(staging);
    sys::testing::write_file(staging->path() / "index.html", "half");
  }
  EXPECT_EQ(store.current(), first);
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"current", first.filename().string()}));
}

TEST(ReleaseStore, CurrentOnlyNamesAFolderOfTheStore) {
  TempDir tmp;
  ReleaseStore store(tmp.path() / "store");
  fs::create_directories(tmp.path() / "store/inside");
  fs::create_directories(tmp.path() / "elsewhere");
  // Each target is refused: an absolute path, a folder outside the root, a missing folder, and two
  // ("inside/..", ".") that resolve to the root itself rather than a folder in it.
  for (const char* target : {"/etc", "../elsewhere", "missing", "inside/..", "."}) {
    fs::remove(tmp.path() / "store/current");
    fs::create_symlink(target, tmp.path() / "store/current");
    EXPECT_FALSE(store.current()) << target;
  }
  fs::remove(tmp.path() / "store/current");
  // A relative link to an existing subfolder is accepted and returned as a full path under the
  // root.
  fs::create_symlink("inside", tmp.path() / "store/current");
  EXPECT_EQ(store.current(), tmp.path() / "store/inside");
}

TEST(ReleaseStore, CleaningRemovesWhatNoLiveUpdateHoldsAndKeepsReleases) {
  TempDir tmp;
  ReleaseStore store(tmp.path());
  const fs::path first = commit_with(store, "one");
  const fs::path second = commit_with(store, "two");
  // This staging is still held, so cleaning must keep it even though it is not committed.
  auto live = store.stage();
  ASSERT_TRUE(live) << live.error();
  sys::testing::write_file(live->path() / "index.html", "being written");
  // What a killed update leaves: a staging nobody holds and a half-made link.
  sys::testing::write_file(tmp.path() / ".staging-dead01/index.html", "half");
  // A stray ".current-" link to a real release must go while the release it points at stays.
  fs::create_symlink(first.filename(), tmp.path() / ".current-dead01");

  store.remove_abandoned();
  EXPECT_THAT(names_in(tmp.path()),
              ::testing::UnorderedElementsAre("current", first.filename().string(), second.filename().string(),
                                              live->path().filename().string()));
  // The held staging's content is untouched and it still commits, so cleaning did not disturb its
  // holder.
  EXPECT_EQ(sys::testing::read_file(live->path() / "index.html"), "being written");
  auto next = store.commit(std::move(*live));
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(store.current(), *next);
}

// A separate process unpacks a release arriving through a pipe and is killed
// while the archive is half sent.
TEST(ReleaseStore, AKillDuringUnpackingLeavesThePreviousReleaseCurrent) {
  TempDir tmp;
  ReleaseStore store(tmp.path() / "store");
  const fs::path first = commit_with(store, "old");

  std::vector<update_kit::testing::TarEntry> entries;
  // The fixed seed makes the 64 files of 256 KiB repeatable; random bytes keep the 16 MiB archive
  // from compressing small, so half of it takes a while to unpack.
  std::mt19937 random(7);
  for (int i = 0; i < 64; ++i) {
    std::string content(256 * 1024, '\0');
    for (char& c : content) c = static_cast<char>(random());
    entries.push_back({"file-" + std::to_string(i), update_kit::testing::EntryKind::File, content});
  }
  update_kit::testing::write_tar_gz(tmp.path() / "big.tar.gz", entries);
  const std::string archive = sys::testing::read_file(tmp.path() / "big.tar.gz");

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child reads the pipe as its stdin, and the helper is given /dev/stdin as the archive path.
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[0], 0);
    close(fds[1]);
    execl(TV_UNPACK_HELPER, TV_UNPACK_HELPER, store.root().c_str(), "/dev/stdin", nullptr);
    _exit(127);
  }
  // Only the first half is sent, so the helper is still mid-archive when it is killed.
  close(fds[0]);
  const std::size_t half = archive.size() / 2;
  for (std::size_t sent = 0; sent < half;) {
    const ssize_t n = write(fds[1], archive.data() + sent, half - sent);
    ASSERT_GT(n, 0);
    sent += static_cast<std::size_t>(n);
  }
  // True once some staging folder holds the first file, which shows that unpacking has begun.
  auto staged_file = [&] {
    for (const auto& e : fs::directory_iterator(store.root()))
      if (e.path().filename().string().starts_with(".staging-") && fs::exists(e.path() / "file-0")) return true;
    return false;
  };
  // Polls every 10 ms for up to 6000 rounds, about 60 seconds.
  for (int i = 0; i < 6000 && !staged_file(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(staged_file()) << "the helper never started unpacking";
  // SIGKILL cannot be caught, so the helper has no chance to clean up and leaves a real abandoned
  // staging.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[1]);
  ASSERT_TRUE(WIFSIGNALED(status));

  // After the kill the old release is still current and intact; cleaning leaves only it and the
  // link, and a new commit still works.
  EXPECT_EQ(store.current(), first);
  EXPECT_EQ(sys::testing::read_file(first / "index.html"), "old");
  store.remove_abandoned();
  EXPECT_EQ(names_in(store.root()), (std::vector<std::string>{"current", first.filename().string()}));
  const fs::path next = commit_with(store, "new");
  EXPECT_EQ(store.current(), next);
}

}  // namespace
