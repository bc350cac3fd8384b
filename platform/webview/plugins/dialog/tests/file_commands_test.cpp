/*
 * Tests the open and save commands end to end in a headless app. Each case invokes a command,
 * waits for the backend to show exactly one file dialog, and checks the options it received. It
 * then answers that dialog and compares the reply the page gets. Bad options must be rejected with
 * the exact error text, and no dialog may be left pending.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "dialog_app.hpp"
#include "system/testing/temp_dir.hpp"
#include "webview/dialog.hpp"

namespace webview::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;

// `pending` keeps the command's reply between shown_for and answer, so every shown_for must be
// followed by an answer before the next call.
class FileDialog : public DialogApp {
 protected:
  // Calls `command`, expects it to show a file dialog and returns its options.
  FileDialogOptions shown_for(const std::string& command, Json args) {
    pending = call(command, std::move(args));
    expect_open_dialogs(1);
    auto shown = backend().pending_file_dialogs();
    EXPECT_EQ(shown.size(), 1u);
    // If no dialog was shown, empty default options are returned, so the remaining checks fail
    // instead of indexing an empty list.
    return shown.empty() ? FileDialogOptions{} : shown[0];
  }

  headless::Reply answer(std::optional<std::vector<DialogLocation>> chosen) {
    EXPECT_TRUE(backend().answer_file_dialog(std::move(chosen)));
    // Blocks until the handler's answer callback has sent its reply.
    return pending.get();
  }

  // scratch must be declared before folder, since members are initialized in declaration order and
  // folder is read from scratch.
  sys::testing::TempDir scratch{"dialog-test"};
  const fs::path folder = scratch.path();
  std::future<headless::Reply> pending;
};

// Three filters go in, and all three must arrive in order. "tar.gz" must stay one extension, and
// "*" must pass unchanged.
TEST_F(FileDialog, OpenPassesItsOptionsToTheDialog) {
  auto shown = shown_for("open", {{"options",
                                   {{"title", "Pick"},
                                    {"multiple", true},
                                    {"directory", false},
                                    {"filters",
                                     {{{"name", "Images"}, {"extensions", {"png", "jpg"}}},
                                      {{"name", "Archives"}, {"extensions", {"tar.gz"}}},
                                      {{"name", "All"}, {"extensions", {"*"}}}}}}}});
  EXPECT_EQ(shown.mode, FileDialogMode::Open);
  EXPECT_EQ(shown.title, "Pick");
  EXPECT_TRUE(shown.multiple);
  EXPECT_FALSE(shown.directories);
  EXPECT_EQ(shown.parent, "main");
  EXPECT_THAT(shown.filters,
              ElementsAre(AllOf(Field(&FileFilter::name, "Images"),
                                Field(&FileFilter::extensions, ElementsAre("png", "jpg"))),
                          Field(&FileFilter::extensions, ElementsAre("tar.gz")),
                          Field(&FileFilter::extensions, ElementsAre("*"))));
  // Cancelling the dialog resolves the pending call, so the test ends with no dialog left open.
  answer(std::nullopt);
}

// Worked cases for apply_default_path. An existing folder, with or without a trailing slash,
// becomes the directory exactly as given. A file inside the folder splits into the folder and a
// proposed name. A bare name proposes only the name, and "/" is a folder.
TEST_F(FileDialog, TheDefaultPathChoosesFolderAndProposedName) {
  const struct {
    const char* command;
    std::string default_path;
    std::optional<fs::path> directory;
    std::optional<std::string> file_name;
  } cases[] = {
      {"open", folder.string(), folder, std::nullopt},
      {"save", folder.string() + "/", folder.string() + "/", std::nullopt},
      {"save", (folder / "notes.txt").string(), folder, "notes.txt"},
      {"save", "report.tar.gz", std::nullopt, "report.tar.gz"},
      {"open", "/", fs::path("/"), std::nullopt},
  };
  // Each case answers its dialog before the next one starts, so expect_open_dialogs(1) never sees
  // a leftover dialog.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.default_path);
    auto shown = shown_for(c.command, {{"options", {{"defaultPath", c.default_path}}}});
    EXPECT_EQ(shown.directory, c.directory);
    EXPECT_EQ(shown.file_name, c.file_name);
    answer(std::nullopt);
  }
}

TEST_F(FileDialog, DirectoryPickingAndNoOptionsAtAll) {
  // Picking folders leaves multiple at false, because it was not requested.
  auto folders = shown_for("open", {{"options", {{"directory", true}}}});
  EXPECT_TRUE(folders.directories);
  EXPECT_FALSE(folders.multiple);
  answer(std::nullopt);

  // With no "options" argument at all, every optional field stays empty and there are no filters.
  auto plain = shown_for("save", Json::object());
  EXPECT_EQ(plain.mode, FileDialogMode::Save);
  EXPECT_FALSE(plain.title || plain.directory || plain.file_name);
  EXPECT_TRUE(plain.filters.empty());
  answer(std::nullopt);
}

// Both no answer and an empty list are a cancel, and give null. "multiple" turns the reply into an
// array for open only. A non-file location, or a name that is not UTF-8, turns the reply into an
// error.
TEST_F(FileDialog, RepliesAreThePathsAsTextOrNullOnCancel) {
  using Locations = std::optional<std::vector<DialogLocation>>;
  const struct {
    const char* command;
    Json options;
    Locations chosen;
    bool ok;
    Json reply;
  } cases[] = {
      {"open", Json::object(), std::nullopt, true, nullptr},
      {"open", Json::object(), std::vector<DialogLocation>{}, true, nullptr},
      {"open", Json::object(), std::vector{DialogLocation{"/home/u/a.txt"}}, true, "/home/u/a.txt"},
      {"open", {{"multiple", true}}, std::vector{DialogLocation{"/a"}, DialogLocation{"file:///b%20c"}}, true,
       Json::array({"/a", "/b c"})},
      {"open", {{"multiple", true}}, std::nullopt, true, nullptr},
      {"open", {{"directory", true}}, std::vector{DialogLocation{"/srv/data"}}, true, "/srv/data"},
      {"save", Json::object(), std::vector{DialogLocation{"file:///x/y.txt"}}, true, "/x/y.txt"},
      // multiple means nothing to a save dialog: still one path.
      {"save", {{"multiple", true}}, std::vector{DialogLocation{"/x/y.txt"}}, true, "/x/y.txt"},
      {"save", Json::object(), std::nullopt, true, nullptr},
      {"open", Json::object(), std::vector{DialogLocation{"https://example.com/a"}}, false,
       "the chosen location is not a file path: https://example.com/a"},
      {"save", Json::object(), std::vector{DialogLocation{"/tmp/\xff\xfe"}}, false,
       "the chosen file name is not UTF-8 text, so the page cannot receive it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.options.dump() + " -> " + c.reply.dump());
    // The options the dialog received do not matter here; only the reply is checked.
    shown_for(c.command, {{"options", c.options}});
    auto reply = answer(c.chosen);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.value, c.reply);
  }
}

// Every case must fail while its options are read. The test calls get() directly without
// answering, so a case that wrongly opened a dialog would wait for a reply that never comes.
TEST_F(FileDialog, BadOptionsAreRejectedWithoutADialog) {
  const std::string open = "command plugin:dialog|open ";
  const std::string save = "command plugin:dialog|save ";
  // The bad extension sits at index 1, after a valid "txt", so the message names extensions[1].
  const std::string odd_extension = save +
                                    "received an invalid argument `options.filters[0].extensions[1]`: expected an "
                                    R"(extension such as "txt" or "tar.gz", or "*" for every file)";
  auto with_extension = [](Json extension) {
    return Json{{"filters", {{{"name", "Odd"}, {"extensions", {"txt", extension}}}}}};
  };
  const struct {
    const char* command;
    Json options;
    std::string error;
  } cases[] = {
      {"open", "all", open + "received an invalid argument `options`: expected an object"},
      {"open", {{"title", 5}}, open + "received an invalid argument `options.title`: expected a string"},
      {"open", {{"multiple", "yes"}}, open + "received an invalid argument `options.multiple`: expected a boolean"},
      {"open", {{"directory", 1}}, open + "received an invalid argument `options.directory`: expected a boolean"},
      {"open", {{"filters", {{"name", "x"}}}},
       open + "received an invalid argument `options.filters`: expected a list of filters"},
      {"open", {{"filters", {"png"}}},
       open + "received an invalid argument `options.filters[0]`: expected an object with a name and extensions"},
      {"save", {{"filters", {{{"extensions", {"png"}}}}}}, save + "is missing its argument `options.filters[0].name`"},
      {"save", {{"filters", {{{"name", "x"}}}}}, save + "is missing its argument `options.filters[0].extensions`"},
      {"save", {{"filters", {{{"name", "x"}, {"extensions", Json::array()}}}}},
       save + "received an invalid argument `options.filters[0].extensions`: expected a non-empty list of extensions"},
      {"save", {{"filters", {{{"name", 4}, {"extensions", {"png"}}}}}},
       save + "received an invalid argument `options.filters[0].name`: expected a string"},
      {"save", with_extension(".png"), odd_extension},
      {"save", with_extension(""), odd_extension},
      {"save", with_extension("*.png"), odd_extension},
      {"save", with_extension("a/b"), odd_extension},
      {"save", with_extension("p?g"), odd_extension},
      {"save", with_extension("[ab]"), odd_extension},
      {"save", with_extension(std::string("p\0g", 3)), odd_extension},
      {"save", with_extension(7), odd_extension},
      {"save", {{"defaultPath", (folder / "missing" / "x.txt").string()}},
       save + "cannot start in " + (folder / "missing").string() + ": the folder does not exist"},
      {"save", {{"defaultPath", (folder / "missing/").string()}},
       save + "cannot start in " + (folder / "missing").string() + ": the folder does not exist"},
      {"open", {{"defaultPath", "sub/x.txt"}},
       open + "received an invalid argument `options.defaultPath`: expected an absolute path or a bare file name"},
      {"open", {{"defaultPath", std::string("/tmp/a\0b", 8)}},
       open + "received an invalid argument `options.defaultPath`: expected a path"},
      {"open", {{"title", std::string(65537, 't')}},
       open + "received an argument `options.title` of 65537 bytes; a dialog shows at most 65536"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto reply = call(c.command, {{"options", c.options}}).get();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.error));
  }
  // Apart from the waits, this confirms that no rejected call left a dialog open.
  EXPECT_TRUE(backend().pending_file_dialogs().empty());
}

}  // namespace
}  // namespace webview::testing
