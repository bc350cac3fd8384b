/*
 * Exercises the save_text_file command end to end through a headless webview backend. Each test
 * invokes the command, waits for the save dialog it opens, and answers the dialog with a location
 * or a cancel. It then checks the reply and the files left in a Documents folder under a temporary
 * home. The fixture's handler moves each save_text_file call into a task on the shared runtime, so
 * the reply arrives through a future while the test thread drives the dialog. The checks cover
 * byte-exact writes, no leftover temporary files, kept permissions, symlinks written through and
 * error texts taken from the system's errno messages.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include "immutable_flag.hpp"
#include "save_text_file.hpp"
#include "temporary_home.hpp"
#include "webview/dialog.hpp"
#include "webview/modules.hpp"
#include "webview/testing/app.hpp"
#include "webview/runtime.hpp"

namespace tessavondri {
namespace {

namespace fs = std::filesystem;
using sys::testing::read_file;
using sys::testing::write_file;
using webview::DialogLocation;
using webview::Json;
using webview::headless::Reply;

// Lists the entry names directly inside `folder`, sorted so comparisons do not depend on directory
// order; tests use it to prove that no temporary or extra file was left beside the target.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The message std::system_category gives for an errno value, wrapped as JSON, which is the form
// the command's failed replies are compared against, e.g. system_text(ENOENT) for a missing
// folder.
Json system_text(int error) { return Json(std::system_category().message(error)); }

class SaveTextFile : public ::testing::Test {
 protected:
  // Creates the Documents folder before the app starts. The handler returns false for every other
  // command; save_text_file is instead moved into a task on the shared runtime, so the invocation
  // does not hold the caller while the dialog waits for an answer.
  void SetUp() override {
    fs::create_directories(folder);
    builder.invoke_handler([](webview::Invocation& invocation) {
      if (invocation.command != "save_text_file") return false;
      webview::rt::Runtime::shared().spawn(
          [call = std::move(invocation)]() mutable { save_text_file(std::move(call)); });
      return true;
    });
    app = webview::testing::start(
        builder, webview::testing::context_with({webview::WindowConfig{}}, "com.example.setup"), backend);
  }

  // Starts the command without waiting; the future completes only once the dialog is answered, or
  // at once if the arguments are rejected.
  std::future<Reply> save(std::string_view contents, std::string_view name) {
    return backend->invoke({"save_text_file", {{"contents", contents}, {"defaultName", name}}});
  }

  // Saves `contents` and answers the dialog with `location`.
  Reply save_to(std::string_view contents, DialogLocation location) {
    auto reply = save(contents, "notes");
    EXPECT_TRUE(backend->wait_for_dialogs(1, std::chrono::seconds(30)));
    EXPECT_TRUE(backend->answer_file_dialog(std::vector{std::move(location)}));
    return reply.get();
  }

  // Declared first so it is built first and destroyed last, after the running app, the builder and
  // the backend have gone.
  testing::TemporaryHome home;
  // Relies on `home` being declared above it, since members are initialized in declaration order.
  fs::path folder = home.root() / "Documents";
  // Shared with the running app; the tests use it to inspect and answer the dialogs the command
  // opens.
  std::shared_ptr<webview::headless::HeadlessBackend> backend = std::make_shared<webview::headless::HeadlessBackend>();
  webview::Builder builder{webview::modules::builtin_plugins()};
  std::unique_ptr<webview::headless::RunningApp> app;
};

// The names include an empty one and ones with extensions other than .txt, to show that the
// proposed name is passed through without adding or stripping an extension. A cancel replies ok
// with false and leaves the existing notes.txt untouched.
TEST_F(SaveTextFile, ProposesTheNameUnchangedWithOnlyATextFilterAndCancelTouchesNothing) {
  write_file(folder / "notes.txt", "keep");
  for (const char* name : {"notes", "report.final.md", "", "Grüße 2024.txt"}) {
    SCOPED_TRACE(name);
    auto reply = save("new text", name);
    ASSERT_TRUE(backend->wait_for_dialogs(1, std::chrono::seconds(30)));
    auto dialogs = backend->pending_file_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const webview::FileDialogOptions& shown = dialogs.front();
    EXPECT_EQ(shown.mode, webview::FileDialogMode::Save);
    EXPECT_EQ(shown.file_name, std::optional<std::string>(name));
    ASSERT_EQ(shown.filters.size(), 1u);
    EXPECT_EQ(shown.filters[0].name, "Text");
    EXPECT_EQ(shown.filters[0].extensions, std::vector<std::string>{"txt"});
    EXPECT_FALSE(shown.title);
    EXPECT_FALSE(shown.parent);
    EXPECT_FALSE(shown.directory);
    EXPECT_FALSE(shown.multiple);

    // Cancelling is not an error: the reply is ok, with the value false.
    ASSERT_TRUE(backend->answer_file_dialog(std::nullopt));
    Reply answer = reply.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, Json(false));
  }
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(read_file(folder / "notes.txt"), "keep");
}

// Covers a new empty file and a short text replacing a 4105-byte one (4096 x's plus the 9 bytes of
// "\nold tail"), where no old tail may survive. It also checks that CR LF and non-ASCII bytes are
// written unconverted.
TEST_F(SaveTextFile, WritesExactlyTheGivenBytesCreatingOrReplacing) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::string contents;
  };
  const Case cases[] = {
      {"a new file", std::nullopt, "first line\nsecond line\n"},
      {"a new empty file", std::nullopt, ""},
      {"over a longer file", std::string(4096, 'x') + "\nold tail", "short"},
      {"emptying a file", "old", ""},
      {"non-ASCII text, CR LF, no final newline", std::nullopt, "Grüße\r\n日本語 — 🎉\r\nend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder / "saved.txt";
    // Each case starts from no target, or only its own seeded content.
    fs::remove(target);
    if (c.before) write_file(target, *c.before);
    Reply reply = save_to(c.contents, DialogLocation::from_path(target));
    EXPECT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value, Json(true));
    EXPECT_EQ(read_file(target), c.contents);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"saved.txt"}) << "no temporary file is left";
  }
}

TEST_F(SaveTextFile, AFileUriIsDecodedToItsPath) {
  Reply reply = save_to("via uri", DialogLocation{"file://" + folder.string() + "/with%20space%20%23.txt"});
  EXPECT_EQ(reply.value, Json(true));
  EXPECT_EQ(read_file(folder / "with space #.txt"), "via uri");
}

// Replacing keeps mode 0640 (owner read and write, group read). Saving to a symlink rewrites the
// file it points at, keeps the link itself and leaves no extra file in the real file's folder.
TEST_F(SaveTextFile, AReplacedFileKeepsItsPermissionsAndALinkIsWrittenThrough) {
  const fs::path kept = folder / "private.txt";
  write_file(kept, "old secret");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(save_to("new secret", DialogLocation::from_path(kept)).value, Json(true));
  EXPECT_EQ(read_file(kept), "new secret");
  EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const fs::path real = home.root() / "elsewhere" / "real.txt";
  write_file(real, "old");
  fs::create_symlink(real, folder / "link.txt");
  EXPECT_EQ(save_to("through the link", DialogLocation::from_path(folder / "link.txt")).value, Json(true));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.txt")));
  EXPECT_EQ(read_file(real), "through the link");
  EXPECT_EQ(names_in(real.parent_path()), std::vector<std::string>{"real.txt"});
}

// The umask is process-wide, so it is set around the whole save. A plain create asks for 0666, and
// masking that with 027 gives 0640, the mode the new file must have. The old umask is restored
// before the check, so a failed expectation cannot leave it changed.
TEST_F(SaveTextFile, ANewFileGetsTheModeAPlainCreateWouldGive) {
  const mode_t saved = ::umask(027);
  Reply reply = save_to("fresh", DialogLocation::from_path(folder / "fresh.txt"));
  ::umask(saved);
  EXPECT_EQ(reply.value, Json(true));
  EXPECT_EQ(fs::status(folder / "fresh.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Each location fails with ok false and the system's message for the errno the save runs into. A
// location that is not a file path replies with the error text DialogLocation::to_path itself
// gives.
TEST_F(SaveTextFile, UnwritableLocationsAnswerWithTheSystemsText) {
  write_file(folder / "plain.txt", "plain");
  fs::create_directories(folder / "a folder.txt");
  struct Case {
    const char* name;
    DialogLocation location;
    Json error;
  };
  const DialogLocation not_a_file{"content://com.example.documents/item/7"};
  const Case cases[] = {
      {"a missing folder", DialogLocation::from_path(folder / "missing" / "x.txt"), system_text(ENOENT)},
      {"a file used as a folder", DialogLocation::from_path(folder / "plain.txt" / "x.txt"), system_text(ENOTDIR)},
      {"a folder as the target", DialogLocation::from_path(folder / "a folder.txt"), system_text(EISDIR)},
      {"not a file location", not_a_file, Json(not_a_file.to_path().error())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = save_to("text", c.location);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, c.error);
  }
  // Afterwards only the two seeded entries exist, the folder entry is still empty and plain.txt is
  // unchanged, so no failed save created anything.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a folder.txt", "plain.txt"}));
  EXPECT_TRUE(fs::is_empty(folder / "a folder.txt"));
  EXPECT_EQ(read_file(folder / "plain.txt"), "plain");
}

// A file-size limit makes the write stop part-way, as a full disk would.
TEST_F(SaveTextFile, AWriteThatFailsPartWayLeavesTheOldContentWhole) {
  const fs::path target = folder / "important.txt";
  write_file(target, "the old, complete content");
  const std::string large(256 * 1024, 'n');

  auto reply = save(large, "important.txt");
  ASSERT_TRUE(backend->wait_for_dialogs(1, std::chrono::seconds(30)));
  // The limit is lowered only after the dialog is pending and is restored right after the reply,
  // so only the save's own write is capped. The cap is 4096 bytes against 256 KiB of contents,
  // which makes the write fail with EFBIG. SIGXFSZ is ignored first because its default action
  // would end the test process.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_TRUE(backend->answer_file_dialog(std::vector{DialogLocation::from_path(target)}));
  Reply answer = reply.get();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  // The failure must leave the old content whole, with no partial or temporary file beside it.
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, system_text(EFBIG));
  EXPECT_EQ(read_file(target), "the old, complete content");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"important.txt"});
}

// Needs the immutable attribute and is skipped where it cannot be set. An immutable file refuses
// replacement with EPERM, and an immutable folder refuses creation of new.txt with EPERM too.
TEST_F(SaveTextFile, AProtectedFileOrFolderIsRefusedAndLeftAsItWas) {
  const fs::path target = folder / "locked.txt";
  write_file(target, "locked content");
  auto file_guard = testing::ImmutableFlag::set(target);
  if (!file_guard) GTEST_SKIP() << "this file system or user cannot mark files immutable";
  Reply locked_file = save_to("replacement", DialogLocation::from_path(target));
  EXPECT_FALSE(locked_file.ok);
  EXPECT_EQ(locked_file.value, system_text(EPERM));
  EXPECT_EQ(read_file(target), "locked content");
  // Clears the file's flag before the folder is locked, so the second case depends on the folder
  // alone.
  file_guard.reset();

  auto folder_guard = testing::ImmutableFlag::set(folder);
  ASSERT_TRUE(folder_guard);
  Reply locked_folder = save_to("new", DialogLocation::from_path(folder / "new.txt"));
  EXPECT_FALSE(locked_folder.ok);
  EXPECT_EQ(locked_folder.value, system_text(EPERM));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"locked.txt"});
}

// Arguments are checked before any dialog opens. Each case replies with the exact missing-argument
// or invalid-argument text and leaves no dialog pending. A null defaultName counts as mistyped,
// not missing.
TEST_F(SaveTextFile, MissingOrMistypedArgumentsAreRejectedWithoutADialog) {
  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {Json::object(), webview::missing_argument_text("save_text_file", "contents")},
      {{{"contents", "x"}}, webview::missing_argument_text("save_text_file", "defaultName")},
      {{{"contents", 7}, {"defaultName", "a"}}, webview::invalid_argument_text("save_text_file", "contents", "a string")},
      {{{"contents", "x"}, {"defaultName", nullptr}},
       webview::invalid_argument_text("save_text_file", "defaultName", "a string")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Reply reply = backend->invoke_and_wait({"save_text_file", c.args});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.error));
    EXPECT_TRUE(backend->pending_file_dialogs().empty());
  }
}

// Both saves run at once, and whichever dialog is first in the pending list is answered with its
// own proposed name while the other is cancelled. Exactly one file then exists, holding the text
// of the save whose dialog was answered.
TEST_F(SaveTextFile, OverlappingSavesShowTwoDialogsAndReplyIndependently) {
  auto one = save("first text", "one.txt");
  auto two = save("second text", "two.txt");
  ASSERT_TRUE(backend->wait_for_dialogs(2, std::chrono::seconds(30)));
  // The tasks race to their dialogs, so answer by what each dialog proposes.
  const std::string saved_name = *backend->pending_file_dialogs().front().file_name;
  ASSERT_TRUE(backend->answer_file_dialog(std::vector{DialogLocation::from_path(folder / saved_name)}));
  ASSERT_TRUE(backend->answer_file_dialog(std::nullopt));
  Reply first = one.get();
  Reply second = two.get();
  EXPECT_EQ(first.value, Json(saved_name == "one.txt"));
  EXPECT_EQ(second.value, Json(saved_name == "two.txt"));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{saved_name});
  EXPECT_EQ(read_file(folder / saved_name), saved_name == "one.txt" ? "first text" : "second text");
}

}  // namespace
}  // namespace tessavondri
