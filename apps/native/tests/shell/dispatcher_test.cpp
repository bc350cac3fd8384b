/*
 * Tests dispatch_command as the app's invoke handler, with two windows, main and other, in a
 * headless backend. The two flag commands must answer true regardless of arguments, window or
 * origin. Unknown names fail with a plain "Command ... not found" string, and the capability query
 * replies at once with an object. save_text_file and windows_passkey_register check their
 * arguments in their own task, so concurrent saves each get a dialog and a reply.
 */
#include <gtest/gtest.h>

#include "dispatcher.hpp"
#include "webview/builder.hpp"
#include "webview/headless/headless_backend.hpp"
#include "webview/modules.hpp"
#include "webview/testing/app.hpp"

namespace tessavondri {
namespace {

using webview::Json;
using webview::headless::Call;

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    webview::WindowConfig main_window;
    webview::WindowConfig other_window;
    other_window.label = "other";
    builder.invoke_handler(dispatch_command);
    app = webview::testing::start(
        builder, webview::testing::context_with({main_window, other_window}, "com.example.dispatch"), backend);
  }

  std::shared_ptr<webview::headless::HeadlessBackend> backend = std::make_shared<webview::headless::HeadlessBackend>();
  webview::Builder builder{webview::modules::builtin_plugins()};
  std::unique_ptr<webview::headless::RunningApp> app;
};

TEST_F(Dispatcher, TheTwoFlagsAnswerTrueFromAnyWindowAndOriginWithOrWithoutArguments) {
  for (const char* name : {"share_available", "is_external_hosting_enabled"}) {
    // The calls vary the arguments, the window labels and the origin, including a remote one; none
    // of these may change the answer.
    for (const Call& call : {Call{name}, Call{name, {{"ignored", 1}}}, Call{name, {}, "other", "other"},
                             Call{name, {}, "main", "main", webview::Origin::remote("https://elsewhere.example/")}}) {
      auto reply = backend->invoke_and_wait(call);
      EXPECT_TRUE(reply.ok) << name;
      EXPECT_EQ(reply.value.dump(), "true") << name;
    }
  }
}

TEST_F(Dispatcher, NamesMatchWholeAndCaseSensitively) {
  // Near misses by case, by one letter too many or too few, by a trailing space and by a prefix
  // must all fail to match.
  for (const char* name : {"Save_text_file", "save_text_filex", "save_text_fil", "SHARE_AVAILABLE",
                           "windows_passkey_capabilities ", "plugin_share_available"}) {
    auto reply = backend->invoke_and_wait({name});
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.value, Json(std::string("Command ") + name + " not found"));
    EXPECT_EQ(reply.value.dump().front(), '"') << "a plain string, not an error object";
  }
}

TEST_F(Dispatcher, TheCapabilityQueryAnswersAtOnceWithSortedKeys) {
  auto reply = backend->invoke_and_wait({"windows_passkey_capabilities"});
  ASSERT_TRUE(reply.ok);
  // Starting with apiVersion shows the keys come out sorted, since apiVersion sorts before
  // authentication, prf, registration and windows.
  EXPECT_TRUE(reply.value.dump().starts_with("{\"apiVersion\":")) << reply.value.dump();
  EXPECT_EQ(reply.value["windows"], Json(true));
}

// Missing arguments still reach the command, and its task reports them with the command's own
// missing-argument text.
TEST_F(Dispatcher, AsynchronousCommandsReadTheirArgumentsInTheirTask) {
  auto reply = backend->invoke_and_wait({"save_text_file", {{"contents", "x"}}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json("command save_text_file is missing its argument `defaultName`"));
  auto passkey = backend->invoke_and_wait({"windows_passkey_register"});
  EXPECT_FALSE(passkey.ok);
  EXPECT_EQ(passkey.value, Json("command windows_passkey_register is missing its argument `options`"));
}

// Both dialogs must be pending together, so the first save does not hold up the second; cancelling
// both replies ok with false to each.
TEST_F(Dispatcher, OverlappingSavesShowTwoDialogsAndAnswerIndependently) {
  auto first = backend->invoke({"save_text_file", {{"contents", "a"}, {"defaultName", "one"}}});
  auto second = backend->invoke({"save_text_file", {{"contents", "b"}, {"defaultName", "two"}}});
  ASSERT_TRUE(backend->wait_for_dialogs(2, std::chrono::seconds(10)));
  EXPECT_TRUE(backend->answer_file_dialog(std::nullopt));
  EXPECT_TRUE(backend->answer_file_dialog(std::nullopt));
  auto a = first.get();
  auto b = second.get();
  EXPECT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.value, Json(false));
  EXPECT_EQ(b.value, Json(false));
}

}  // namespace
}  // namespace tessavondri
