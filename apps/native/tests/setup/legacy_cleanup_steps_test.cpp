/*
 * Tests the separate clean-up steps. `run_cleanup_steps` runs each step in order and returns the
 * names of those that failed. The file steps treat a path that is already gone as done, fail when
 * a regular file blocks the path, remove links rather than follow them, and still succeed when two
 * removals of the same tree overlap.
 */
#include <gtest/gtest.h>

#include <thread>

#include "legacy_cleanup_steps.hpp"
#include "temporary_home.hpp"

namespace tessavondri {
namespace {

namespace fs = std::filesystem;
using sys::testing::read_file;
using sys::testing::write_file;
using sys::testing::names_in;

// The cases cover no failures, alternate failures, only the first failing and all failing. `ran`
// is always a to d, which shows a failure never stops later steps.
TEST(RunCleanupSteps, RunsEveryStepInOrderAndNamesTheFailedOnes) {
  struct Case {
    std::vector<bool> fails;
    std::vector<std::string_view> failed;
  };
  const Case cases[] = {
      {{false, false, false, false}, {}},
      {{false, true, false, true}, {"b", "d"}},
      {{true, false, false, false}, {"a"}},
      {{true, true, true, true}, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> ran;
    std::vector<CleanupStep> steps;
    for (std::size_t i = 0; i < c.fails.size(); ++i) {
      // Names are indexed by `i`, so no case may list more than four steps.
      static constexpr std::string_view kNames[] = {"a", "b", "c", "d"};
      // Each step captures its own name and failure flag by value and the shared `ran` log by
      // reference.
      steps.push_back({kNames[i], [&ran, name = kNames[i], fails = c.fails[i]]() -> std::expected<void, std::string> {
                         ran.push_back(name);
                         if (fails) return std::unexpected(std::string("failed"));
                         return {};
                       }});
    }
    // For example, `{false, true, false, true}` must give exactly `{"b", "d"}`, in step order.
    EXPECT_EQ(run_cleanup_steps(steps), c.failed);
    EXPECT_EQ(ran, (std::vector<std::string_view>{"a", "b", "c", "d"}));
  }
}

class FileSteps : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  // Initialised after `home` because it is declared after it, so `home.root()` is ready.
  fs::path root = home.root();
};

TEST_F(FileSteps, RemoveFileIfPresentTreatsAGoneFileAsRemoved) {
  write_file(root / "present", "x");
  write_file(root / "plain", "x");
  struct Case {
    fs::path path;
    bool succeeds;
  };
  // A missing file and a missing parent folder both count as removed. A path running through a
  // regular file is an error.
  const Case cases[] = {
      {root / "present", true},
      {root / "absent", true},
      {root / "missing-folder" / "file", true},
      {root / "plain" / "file", false},  // a file where a folder should be
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(remove_file_if_present(c.path).has_value(), c.succeeds);
  }
  EXPECT_FALSE(fs::exists(root / "present"));
  // The failing case leaves the blocking file in place.
  EXPECT_TRUE(fs::exists(root / "plain"));
}

TEST_F(FileSteps, TheDebugLoggingFlagIsTheOnlyFileRemovedFromTheDataFolder) {
  write_file(root / "debug-logging", "1");
  write_file(root / "settings.json", "{}");
  ASSERT_TRUE(remove_debug_logging_flag(root));
  EXPECT_EQ(names_in(root), std::vector<std::string>{"settings.json"});
}

TEST_F(FileSteps, RemoveLogFolderRemovesEverythingOrFails) {
  const fs::path logs = root / "logs";
  write_file(logs / "app.log", "a");
  write_file(logs / "2023" / "old.log", "b");
  ASSERT_TRUE(remove_log_folder(logs));
  EXPECT_FALSE(fs::exists(logs));
  EXPECT_TRUE(remove_log_folder(logs)) << "a folder already gone is a success";
  write_file(root / "plain", "x");
  // A regular file in place of the parent folder makes the step fail.
  EXPECT_FALSE(remove_log_folder(root / "plain" / "logs"));
}

// Folder links at two depths and a file link inside `logs`, plus a `logs` that is itself a link.
// Each link must go while its target stays intact.
TEST_F(FileSteps, RemoveLogFolderNeverFollowsALinkOutOfTheFolder) {
  const fs::path outside = root / "outside";
  write_file(outside / "precious.txt", "keep me");
  write_file(outside / "sub" / "deep.txt", "keep me too");
  const fs::path logs = root / "logs";
  fs::create_directories(logs / "nested");
  fs::create_directory_symlink(outside, logs / "to-folder");
  fs::create_directory_symlink(outside, logs / "nested" / "to-folder");
  fs::create_symlink(outside / "precious.txt", logs / "to-file");
  const fs::path linked_logs = root / "linked-logs";
  fs::create_directory_symlink(outside, linked_logs);

  ASSERT_TRUE(remove_log_folder(logs));
  ASSERT_TRUE(remove_log_folder(linked_logs));
  EXPECT_FALSE(fs::exists(fs::symlink_status(logs)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(linked_logs))) << "the link itself goes";
  EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
  EXPECT_EQ(read_file(outside / "sub" / "deep.txt"), "keep me too");
}

// Writes folders of files deep and wide enough that two removals overlap.
void plant_log_tree(const fs::path& logs) {
  // 40 folders of 25 files give 1000 files, each two folders deep.
  for (int folder = 0; folder < 40; ++folder)
    for (int file = 0; file < 25; ++file)
      write_file(logs / std::to_string(folder) / "nested" / (std::to_string(file) + ".log"), "x");
}

// Ten rounds give the two removals a fair chance to collide. Both must succeed, so an entry the
// other thread already removed must not count as a failure.
TEST_F(FileSteps, TwoRemovalsOfTheSameLogFolderAtOnceBothSucceed) {
  const fs::path logs = root / "logs";
  for (int round = 0; round < 10; ++round) {
    plant_log_tree(logs);
    std::expected<void, std::string> first, second;
    std::thread other([&] { second = remove_log_folder(logs); });
    first = remove_log_folder(logs);
    other.join();
    // gtest streams the message only when the check fails, so `error()` is called only when there
    // is an error.
    EXPECT_TRUE(first) << "round " << round << ": " << first.error();
    EXPECT_TRUE(second) << "round " << round << ": " << second.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(logs)));
  }
}

// A provider path that is a folder link is removed as a link. The files behind it stay, and a
// second call finds nothing and still succeeds.
TEST_F(FileSteps, AProviderFolderThatIsALinkGoesAsALinkAndNothingBehindItIsTouched) {
  const fs::path outside = root / "outside";
  write_file(outside / "session.dpapi", "someone else's secret");
  write_file(outside / "session.tmp", "someone else's file");
  const fs::path provider = root / "Tessavondri" / "PasskeyProvider";
  fs::create_directories(provider.parent_path());
  fs::create_directory_symlink(outside, provider);

  EXPECT_TRUE(remove_passkey_provider_files(provider));
  EXPECT_FALSE(fs::exists(fs::symlink_status(provider)));
  EXPECT_EQ(read_file(outside / "session.dpapi"), "someone else's secret");
  EXPECT_EQ(read_file(outside / "session.tmp"), "someone else's file");
  EXPECT_TRUE(remove_passkey_provider_files(provider)) << "and the next run finds nothing to do";
}

// Only the two session files are removed. The folder goes only when it is then empty, and the
// folder above always stays.
TEST_F(FileSteps, ProviderFilesGoAndTheFolderOnlyWhenNothingElseIsLeft) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // in the provider folder before
    bool folder_exists;              // before
    std::vector<std::string> left;   // after; empty means the folder is gone
  };
  const Case cases[] = {
      {"no folder", {}, false, {}},
      {"an empty folder", {}, true, {}},
      {"only the session files", {"session.dpapi", "session.tmp"}, true, {}},
      {"one session file", {"session.tmp"}, true, {}},
      {"other files stay, and so does the folder", {"session.dpapi", "session.tmp", "notes.txt"}, true, {"notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own tree under a folder named after it, so the cases cannot see each
    // other's files.
    const fs::path above = root / c.name / "Tessavondri";
    const fs::path provider = above / "PasskeyProvider";
    fs::create_directories(above);
    if (c.folder_exists) fs::create_directories(provider);
    for (const std::string& file : c.files) write_file(provider / file, "x");

    EXPECT_TRUE(remove_passkey_provider_files(provider));
    if (c.left.empty()) EXPECT_FALSE(fs::exists(provider));
    else EXPECT_EQ(names_in(provider), c.left);
    EXPECT_TRUE(fs::is_directory(above)) << "the folder above is never touched";
  }
}

// A regular file at the provider path fails the step and is not deleted.
TEST_F(FileSteps, AProviderPathThatIsAFileFailsTheStepAndStays) {
  write_file(root / "PasskeyProvider", "not a folder");
  EXPECT_FALSE(remove_passkey_provider_files(root / "PasskeyProvider"));
  EXPECT_EQ(read_file(root / "PasskeyProvider"), "not a folder");
}

}  // namespace
}  // namespace tessavondri
