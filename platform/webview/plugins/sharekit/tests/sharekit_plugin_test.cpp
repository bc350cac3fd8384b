/*
 * Tests the sharekit plug-in through a headless backend that records shares instead of showing
 * them. Each test starts the app with only the commands it grants. The share helper opens a share,
 * takes what the backend recorded and closes it, and only then reads the reply. The refused helper
 * expects an answer with nothing shown. The cases cover the text limit, NUL bytes, argument types,
 * and the checks share_file makes on its path in their order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "system/testing/temp_dir.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/sharekit.hpp"
#include "webview/testing/app.hpp"

namespace webview::testing {
namespace {

namespace fs = std::filesystem;
// Matches the plug-in's 1 MiB limit, which accepts sizes up to and including this value.
constexpr std::size_t kShareLimit = 1024 * 1024;

class Sharekit : public ::testing::Test {
 protected:
  // The shipped table grants share_text only; tests of share_file add it.
  void start_granting(const std::vector<std::string>& commands) {
    builder.plugin(plugins::sharekit_plugin());
    auto context = small_context();
    context.command_authority = granting(commands);
    app = start(builder, std::move(context));
  }

  headless::HeadlessBackend& backend() { return app->backend(); }

  // Calls `command`, expects a share to open, closes it and returns the reply
  // and what was shared.
  std::pair<headless::Reply, ShareRequest> share(const std::string& command, Json args) {
    auto reply = backend().invoke({"plugin:sharekit|" + command, std::move(args)});
    // wait_for_dialogs blocks until the backend has recorded one share, or gives up after 5 s.
    EXPECT_TRUE(backend().wait_for_dialogs(1, std::chrono::seconds(5))) << "nothing was shared";
    auto shown = backend().pending_shares();
    EXPECT_EQ(shown.size(), 1u);
    // Closing must come before reply.get(), because the reply is resolved only once the share is
    // closed; reading it first would block forever.
    EXPECT_TRUE(backend().close_share());
    // An empty ShareRequest stands in when nothing was shown, so a failed expectation does not
    // index an empty vector.
    return {reply.get(), shown.empty() ? ShareRequest{} : shown[0]};
  }

  headless::Reply refused(const std::string& command, Json args) {
    auto reply = backend().invoke_and_wait({"plugin:sharekit|" + command, std::move(args)});
    // A rejected request is answered before show_share is reached, so no share may be pending.
    EXPECT_TRUE(backend().pending_shares().empty());
    return reply;
  }

  Builder builder{modules::builtin_plugins()};
  std::unique_ptr<headless::RunningApp> app;
};

TEST_F(Sharekit, ShareTextShowsTheTextAndAnswersNullOnceClosed) {
  start_granting({"plugin:sharekit|share_text"});
  const struct {
    Json args;
    std::string text;
    std::optional<std::string> title;
  } cases[] = {
      {{{"text", "https://example.com/s/abc"}, {"title", "Share link"}}, "https://example.com/s/abc", "Share link"},
      {{{"text", "line one\nline two \xe2\x9c\x93"}}, "line one\nline two \xe2\x9c\x93", std::nullopt},
      {{{"text", ""}, {"title", nullptr}}, "", std::nullopt},
      {{{"text", std::string(kShareLimit, 'a')}}, std::string(kShareLimit, 'a'), std::nullopt},
  };
  for (const auto& c : cases) {
    auto [reply, shown] = share("share_text", c.args);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, Json(nullptr));
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.title, c.title);
    // The parent is the calling window's label, which share_command sets on every request.
    EXPECT_EQ(shown.parent, "main");
  }
}

TEST_F(Sharekit, TheReplyWaitsUntilTheShareIsClosed) {
  start_granting({"plugin:sharekit|share_text"});
  auto reply = backend().invoke({"plugin:sharekit|share_text", {{"text", "x"}}});
  ASSERT_TRUE(backend().wait_for_dialogs(1, std::chrono::seconds(5)));
  // The loop is free meanwhile: a second share opens beside the first.
  auto second = backend().invoke({"plugin:sharekit|share_text", {{"text", "y"}}});
  // The second share opening while the first is still open shows that the handler returned without
  // waiting for the user.
  ASSERT_TRUE(backend().wait_for_dialogs(2, std::chrono::seconds(5)));
  // A zero-length wait that times out proves the first reply is still waiting for its share to
  // close.
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  backend().close_share();
  // One close_share resolves the first reply, so the test expects the earliest open share to be
  // closed first.
  EXPECT_TRUE(reply.get().ok);
  backend().close_share();
  EXPECT_TRUE(second.get().ok);
}

TEST_F(Sharekit, BadTextArgumentsAreRejected) {
  start_granting({"plugin:sharekit|share_text"});
  const std::string prefix = "command plugin:sharekit|share_text ";
  const struct {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object(), prefix + "is missing its argument `text`"},
      {{{"title", "t"}}, prefix + "is missing its argument `text`"},
      {{{"text", 42}}, prefix + "received an invalid argument `text`: expected a string"},
      {{{"text", Json::array({"a"})}}, prefix + "received an invalid argument `text`: expected a string"},
      {{{"text", "x"}, {"title", false}}, prefix + "received an invalid argument `title`: expected a string"},
      {{{"text", std::string(kShareLimit + 1, 'a')}},
       prefix + "received an argument `text` of 1048577 bytes; at most 1048576 can be shared"},
      {{{"text", "x"}, {"title", std::string(kShareLimit + 1, 't')}},
       prefix + "received an argument `title` of 1048577 bytes; at most 1048576 can be shared"},
      {{{"text", std::string("a\0b", 3)}},
       prefix + "received an invalid argument `text`: expected a text without NUL characters"},
  };
  for (const auto& c : cases) {
    auto reply = refused("share_text", c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.error));
  }
}

TEST_F(Sharekit, ShareFileIsNotGrantedByTheShippedTable) {
  start_granting({"plugin:sharekit|share_text"});
  // share_file is left out of the grant list, so the command authority refuses it before the
  // handler runs.
  auto reply = refused("share_file", {{"path", "/etc/hostname"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json("Command plugin:sharekit|share_file not allowed by ACL"));
}

TEST_F(Sharekit, ShareFileWhenGrantedOffersAnExistingFileByItsPath) {
  start_granting({"plugin:sharekit|share_file"});
  const sys::testing::TempDir scratch("sharekit");
  const fs::path& folder = scratch.path();
  const fs::path file = folder / "export.csv";
  // The file is written before the share, so the path exists as a regular file.
  std::ofstream(file) << "a,b\n";

  auto [reply, shown] = share("share_file", {{"path", file.string()}, {"mime", "text/csv"}, {"title", "Export"}});
  EXPECT_TRUE(reply.ok);
  // A shared file is offered by its path, which appears as the shared text.
  EXPECT_EQ(shown.text, file.string());
  EXPECT_EQ(shown.title, "Export");

  const std::string prefix = "command plugin:sharekit|share_file ";
  const struct {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object(), prefix + "is missing its argument `path`"},
      {{{"path", file.string()}, {"mime", 3}}, prefix + "received an invalid argument `mime`: expected a string"},
      {{{"path", "export.csv"}}, prefix + "received an invalid argument `path`: expected an absolute path"},
      {{{"path", (folder / "gone.csv").string()}},
       prefix + "cannot share " + (folder / "gone.csv").string() + ": there is no such file"},
      {{{"path", folder.string()}}, prefix + "cannot share " + folder.string() + ": it is not a file"},
      {{{"path", std::string("/tmp/a\0b", 8)}},
       prefix + "received an invalid argument `path`: expected a text without NUL characters"},
  };
  for (const auto& c : cases) {
    auto bad = refused("share_file", c.args);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, Json(c.error));
  }
}

}  // namespace
}  // namespace webview::testing
