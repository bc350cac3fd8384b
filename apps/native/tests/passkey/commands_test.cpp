// The passkey commands through a headless app: the window handle first, the
// ceremony on the blocking-work pool, and the texts around it.
#include "passkey/commands.hpp"

#include <future>
#include <set>
#include <thread>

#include "ceremony_fixture.hpp"
#include "webview/builder.hpp"
#include "webview/headless/headless_backend.hpp"
#include "webview/modules.hpp"
#include "webview/runtime.hpp"
#include "webview/testing/app.hpp"

namespace tessavondri::passkey::testing {
namespace {

using webview::headless::Call;
using webview::headless::Reply;

// Routes the two ceremony commands the way the shell's dispatcher does: each
// call becomes a task on the shared runtime.
bool route(webview::Invocation& inv) {
  // Any other command returns false, so the framework handles it.
  void (*command)(webview::Invocation) = nullptr;
  if (inv.command == "windows_passkey_register") command = windows_passkey_register;
  if (inv.command == "windows_passkey_authenticate") command = windows_passkey_authenticate;
  if (command == nullptr) return false;
  // The invocation is moved into the task, so the ceremony and its reply run on the shared runtime
  // rather than on the calling thread.
  webview::rt::Runtime::shared().spawn([command, inv = std::move(inv)]() mutable { command(std::move(inv)); });
  return true;
}

class PasskeyCommands : public CeremonyTest {
 protected:
  // route is installed before the app starts, so the first invocation already reaches it. The
  // context has one default window.
  void SetUp() override {
    CeremonyTest::SetUp();
    builder.invoke_handler(route);
    auto running = webview::headless::RunningApp::start(
        builder, webview::testing::context_with({webview::WindowConfig{}}, "com.example.passkeys"), backend);
    ASSERT_TRUE(running.has_value()) << running.error();
    app = std::move(*running);
  }

  // Wraps the options under the "options" argument and blocks until the reply arrives.
  Reply call(const char* command, Json options) {
    return backend->invoke_and_wait({command, {{"options", std::move(options)}}});
  }

  std::shared_ptr<webview::headless::HeadlessBackend> backend = std::make_shared<webview::headless::HeadlessBackend>();
  webview::Builder builder{webview::modules::builtin_plugins()};
  std::unique_ptr<webview::headless::RunningApp> app;
};

// This test has no fixture, so it resets the authenticator itself. The version is read again on
// every call: authentication needs 4, while registration and PRF need 8. 0xffffffff checks that
// the version is written as an unsigned number rather than as -1.
TEST(PasskeyCapabilities, FollowTheApiVersionAskedOnEveryCall) {
  software::reset();
  const struct {
    webauthn::DWORD version;
    const char* capabilities;
  } cases[] = {
      {0, R"({"apiVersion":0,"authentication":false,"prf":false,"registration":false,"windows":true})"},
      {3, R"({"apiVersion":3,"authentication":false,"prf":false,"registration":false,"windows":true})"},
      {4, R"({"apiVersion":4,"authentication":true,"prf":false,"registration":false,"windows":true})"},
      {7, R"({"apiVersion":7,"authentication":true,"prf":false,"registration":false,"windows":true})"},
      {8, R"({"apiVersion":8,"authentication":true,"prf":true,"registration":true,"windows":true})"},
      {9, R"({"apiVersion":9,"authentication":true,"prf":true,"registration":true,"windows":true})"},
      {0xffffffff, R"({"apiVersion":4294967295,"authentication":true,"prf":true,"registration":true,"windows":true})"},
  };
  for (const auto& c : cases) {
    software::configure({.api_version = c.version});
    const Json capabilities = windows_passkey_capabilities();
    EXPECT_EQ(capabilities.dump(), c.capabilities);
    EXPECT_TRUE(capabilities["apiVersion"].is_number_unsigned());
  }
}

// Both ceremonies must be given the native handle of the main window. The two PRF outputs match
// because both ceremonies use the same credential and the same default input of 32 bytes of 0x01.
TEST_F(PasskeyCommands, RegistrationAndAuthenticationRunAgainstTheAppWindow) {
  const webview::NativeHandle handle = backend->window("main")->handle;
  std::vector<webauthn::HWND> windows;
  software::observe_make_credential([&](const software::MakeCredentialCall& c) { windows.push_back(c.window); });
  software::observe_get_assertion([&](const software::GetAssertionCall& c) { windows.push_back(c.window); });

  const Reply registered = call("windows_passkey_register", creation_options());
  ASSERT_TRUE(registered.ok) << registered.value.dump();
  const Json allow = Json::array({{{"id", registered.value["id"]}}});
  const Reply authenticated = call("windows_passkey_authenticate", request_options(allow));
  ASSERT_TRUE(authenticated.ok) << authenticated.value.dump();

  EXPECT_EQ(authenticated.value["id"], registered.value["id"]);
  EXPECT_EQ(authenticated.value["clientExtensionResults"]["prf"]["results"]["first"],
            registered.value["clientExtensionResults"]["prf"]["results"]["first"]);
  const auto expected = reinterpret_cast<webauthn::HWND>(handle);
  EXPECT_EQ(windows, (std::vector<webauthn::HWND>{expected, expected}));
}

// When the handle cannot be obtained, both commands fail before any prompt appears. Even empty
// options report the window error instead of a validation error, so the handle is fetched first.
TEST_F(PasskeyCommands, NoWindowHandleMeansNoPrompt) {
  backend->set_window_script("main", {.native_handle_fails = true});
  unsigned prompts = 0;
  software::observe_make_credential([&](const software::MakeCredentialCall&) { ++prompts; });
  software::observe_get_assertion([&](const software::GetAssertionCall&) { ++prompts; });
  for (const char* command : {"windows_passkey_register", "windows_passkey_authenticate"}) {
    const Reply reply = call(command, Json::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "could not attach the Windows passkey prompt to the app window") << command;
  }
  EXPECT_EQ(prompts, 0u);
}

// An options value of any JSON type, whether empty, a number, null or text, reaches the ceremony
// and gets its own validation text. For registration, the version check comes before rp.id.
TEST_F(PasskeyCommands, AnyOptionsValueReachesTheCeremony) {
  const struct {
    webauthn::DWORD version;
    const char* command;
    Json options;
    const char* error;
  } cases[] = {
      {8, "windows_passkey_register", Json::object(), "missing rp.id"},
      {7, "windows_passkey_register", Json::object(),
       "Windows needs WebAuthn API version 8 or newer for passkey PRF registration"},
      {8, "windows_passkey_register", 5, "missing rp.id"},
      {8, "windows_passkey_authenticate", nullptr, "missing rpId"},
      {3, "windows_passkey_authenticate", "text",
       "Windows needs WebAuthn API version 4 or newer for passkey PRF authentication"},
  };
  for (const auto& c : cases) {
    software::configure({.api_version = c.version});
    const Reply reply = call(c.command, c.options);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, c.error) << c.command << " " << c.options.dump();
  }
}

// Without an options argument, the framework's missing-argument text is returned instead of a
// ceremony error.
TEST_F(PasskeyCommands, MissingOptionsIsRefusedWithTheFrameworkText) {
  for (const char* command : {"windows_passkey_register", "windows_passkey_authenticate"}) {
    const Reply reply = backend->invoke_and_wait({command});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, webview::missing_argument_text(command, "options"));
  }
}

// A ceremony that panics gets a command-specific text instead of an empty reply.
TEST_F(PasskeyCommands, ACeremonyThatDiesGivesItsOwnText) {
  script({.make_credential = {.panic = true}, .get_assertion = {.panic = true}});
  const Reply registered = call("windows_passkey_register", creation_options());
  EXPECT_FALSE(registered.ok);
  EXPECT_EQ(registered.value, "the native passkey registration task stopped unexpectedly");
  const Reply authenticated = call("windows_passkey_authenticate", request_options(nullptr));
  EXPECT_FALSE(authenticated.ok);
  EXPECT_EQ(authenticated.value, "the native passkey authentication task stopped unexpectedly");
}

// More ceremonies than the runtime has workers, all open at once: each prompt
// waits until every other one is open too, which can only happen when none of
// them holds a worker or waits for another.
TEST_F(PasskeyCommands, OverlappingCeremoniesRunSideBySide) {
  // One more prompt than the runtime has workers, so the test passes only if no ceremony holds a
  // worker while its prompt is open.
  const unsigned prompts = static_cast<unsigned>(webview::rt::Runtime::shared().worker_count()) + 1;
  // The scripted rendezvous keeps each prompt open until all of them have arrived.
  script({.rendezvous = prompts});
  Json options = creation_options();
  options["timeout"] = 60000;  // a broken overlap fails with Windows' timeout instead of hanging
  std::vector<std::future<Reply>> replies;
  for (unsigned i = 0; i < prompts; ++i) {
    // invoke returns a future without waiting, so all registrations are in flight before any reply
    // is read.
    replies.push_back(backend->invoke({"windows_passkey_register", {{"options", options}}}));
  }
  std::set<std::string> ids;
  for (auto& reply : replies) {
    const Reply r = reply.get();
    ASSERT_TRUE(r.ok) << r.value.dump();
    ids.insert(r.value["id"].get<std::string>());
  }
  // Each ceremony must have made its own credential, giving one distinct id per prompt.
  EXPECT_EQ(ids.size(), prompts);
}

}  // namespace
}  // namespace tessavondri::passkey::testing
