/*
 * End-to-end tests of `run_legacy_cleanup` on a headless app in a temporary home. The fixture
 * starts the app on demand and captures standard error for each run in its own file. It can plant
 * the leftovers the clean-up should remove. The tests check the one status line, the empty marker
 * file that makes later runs silent, which failed steps are named and in what order, and how the
 * WebAuthn library from `FakeWebAuthn::loader()` is loaded and freed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fake_webauthn.hpp"
#include "immutable_flag.hpp"
#include "legacy_cleanup.hpp"
#include "stderr_capture.hpp"
#include "temporary_home.hpp"
#include "webview/modules.hpp"
#include "webview/testing/app.hpp"

namespace tessavondri {
namespace {

namespace fs = std::filesystem;
using sys::testing::write_file;

// Printed when every step succeeds. A failed run names the steps after `failed:` and leaves the
// marker absent.
constexpr std::string_view kDone = "legacy cleanup: done\n";

class LegacyCleanup : public ::testing::Test {
 protected:
  // Another identifier names other app folders. The last test passes an empty one.
  void start(std::string identifier = "com.example.setup") {
    app = webview::testing::start(builder, webview::testing::context_with({}, std::move(identifier)), backend);
  }

  // One run; what it wrote to standard error.
  std::string run(const sys::SystemLibraryLoader& load_library = sys::load_system_library) {
    if (!app) start();
    // `runs` numbers the capture files, so each run's text is read on its own.
    testing::StderrCapture capture(home.root() / ("stderr-" + std::to_string(++runs)));
    // By default the real system loader is used. Tests that script the library pass
    // `fake.loader()`.
    run_legacy_cleanup(app->handle(), load_library);
    return capture.text();
  }

  void plant_leftovers() {
    write_file(app_folder / "debug-logging", "1");
    write_file(app_folder / "logs" / "app.log", "log");
    write_file(app_folder / "logs" / "2023" / "old.log", "old");
    write_file(provider / "session.dpapi", "secret");
    write_file(provider / "session.tmp", "tmp");
  }

  bool any_leftover() const {
    return fs::exists(app_folder / "debug-logging") || fs::exists(app_folder / "logs") ||
           fs::exists(provider / "session.dpapi") || fs::exists(provider / "session.tmp");
  }

  testing::TemporaryHome home;
  fs::path app_folder = home.data_home() / "com.example.setup";
  fs::path marker = app_folder / "legacy-cleanup-v1";
  // Lies in the shared data folder, outside the app's own folder.
  fs::path provider = home.data_home() / "Tessavondri" / "PasskeyProvider";
  std::shared_ptr<webview::headless::HeadlessBackend> backend = std::make_shared<webview::headless::HeadlessBackend>();
  webview::Builder builder{webview::modules::builtin_plugins()};
  std::unique_ptr<webview::headless::RunningApp> app;
  int runs = 0;
};

// A first run with nothing to clean still prints done and writes an empty marker. The next run
// prints nothing.
TEST_F(LegacyCleanup, OnACleanMachineTheFirstRunMarksItselfDoneAndTheNextIsSilent) {
  EXPECT_EQ(run(), kDone);
  EXPECT_TRUE(fs::is_regular_file(marker));
  EXPECT_EQ(fs::file_size(marker), 0u);
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(LegacyCleanup, RemovesEveryLeftoverButNothingAboveTheProviderFolder) {
  start();
  plant_leftovers();
  write_file(app_folder / "settings.json", "{}");
  EXPECT_EQ(run(), kDone);
  EXPECT_FALSE(any_leftover());
  EXPECT_FALSE(fs::exists(provider));
  EXPECT_TRUE(fs::is_directory(provider.parent_path()));
  EXPECT_TRUE(fs::exists(app_folder / "settings.json"));

  // Once marked, leftovers are no longer its business.
  plant_leftovers();
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(fs::exists(app_folder / "debug-logging"));
}

// 1000 extra log files make the two removals overlap. Both threads write to one capture, and each
// must print done although the other removed some of its files.
TEST_F(LegacyCleanup, TwoInstancesCleaningUpAtOnceBothFinish) {
  start();
  plant_leftovers();
  for (int folder = 0; folder < 40; ++folder)
    for (int file = 0; file < 25; ++file)
      write_file(app_folder / "logs" / std::to_string(folder) / (std::to_string(file) + ".log"), "x");
  testing::StderrCapture capture(home.root() / "stderr-both");
  std::thread other([this] { run_legacy_cleanup(app->handle()); });
  run_legacy_cleanup(app->handle());
  other.join();
  EXPECT_EQ(capture.text(), std::string(kDone) + std::string(kDone));
  EXPECT_FALSE(any_leftover());
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(LegacyCleanup, AProviderFolderThatIsALinkIsRemovedAsALinkAndTheCleanupFinishes) {
  start();
  const fs::path elsewhere = home.root() / "elsewhere";
  write_file(elsewhere / "session.dpapi", "not ours");
  fs::create_directories(provider.parent_path());
  fs::create_directory_symlink(elsewhere, provider);
  EXPECT_EQ(run(), kDone);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(fs::symlink_status(provider)));
  EXPECT_EQ(sys::testing::read_file(elsewhere / "session.dpapi"), "not ours");
}

// When `remove_all` fails, `remove` is never called, the other steps still do their work and no
// marker is written. A later run with a working library makes all three calls and writes the
// marker.
TEST_F(LegacyCleanup, AFailedRegistrationStepIsNamedAndTheCleanupRunsAgainNextTime) {
  testing::FakeWebAuthn failing;
  failing.remove_all = static_cast<webauthn::HRESULT>(0x80004005);
  start();
  plant_leftovers();
  EXPECT_EQ(run(failing.loader()), "legacy cleanup: failed: passkey provider registration\n");
  EXPECT_FALSE(any_leftover()) << "the other steps did their work";
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(failing.calls, (std::vector<std::string>{testing::kGetAuthenticatorState, testing::kRemoveAllCredentials}));

  testing::FakeWebAuthn working;
  EXPECT_EQ(run(working.loader()), kDone);
  EXPECT_EQ(working.calls.size(), 3u);
  EXPECT_TRUE(fs::exists(marker));
}

// Loads are 0 when the library is missing or the marker already exists. Each loaded library must
// be freed by the end, and no call may happen after its library is freed.
TEST_F(LegacyCleanup, TheLibraryItLoadsIsHeldForTheStepAndFreedAfterWhateverTheOutcome) {
  struct Case {
    const char* name;
    void (*script)(testing::FakeWebAuthn&);
    bool marked_before;
    int loads;
    std::size_t calls;
    std::string line;
  };
  const std::string failed = "legacy cleanup: failed: passkey provider registration\n";
  const Case cases[] = {
      {"no library", [](auto& f) { f.present = false; }, false, 0, 0, std::string(kDone)},
      {"no plug-in functions", [](auto& f) { f.has_get_state = f.has_remove_all = f.has_remove = false; }, false, 1, 0,
       std::string(kDone)},
      {"not registered", [](auto& f) { f.get_state = static_cast<webauthn::HRESULT>(0x80070490); }, false, 1, 1,
       std::string(kDone)},
      {"removal fails", [](auto& f) { f.remove_all = static_cast<webauthn::HRESULT>(0x80004005); }, false, 1, 2, failed},
      {"removed", [](auto&) {}, false, 1, 3, std::string(kDone)},
      {"already done", [](auto&) {}, true, 0, 0, ""},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker is reset for each case, so only the "already done" case starts marked.
    fs::remove(marker);
    if (c.marked_before) write_file(marker, "");
    testing::FakeWebAuthn fake;
    c.script(fake);
    EXPECT_EQ(run(fake.loader()), c.line);
    // The library is requested once, under the name `webauthn.dll`, unless the run was already
    // marked.
    EXPECT_EQ(fake.requested.size(), c.marked_before ? 0u : 1u);
    for (const std::string& name : fake.requested) EXPECT_EQ(name, "webauthn.dll");
    EXPECT_EQ(fake.loaded, c.loads);
    EXPECT_EQ(fake.freed, fake.loaded) << "a loaded library is freed by the end of the run";
    EXPECT_EQ(fake.calls.size(), c.calls);
    EXPECT_EQ(fake.calls_while_unloaded, 0) << "the library was freed before its functions were called";
  }
}

// An immutable log file makes only the log-folder step fail. On each launch the flag file and the
// provider folder still go, and the marker stays absent, so the clean-up keeps running.
TEST_F(LegacyCleanup, AnUndeletableLogFileIsNamedAloneOnEveryRunWhileTheOtherStepsRun) {
  start();
  plant_leftovers();
  auto stuck = testing::ImmutableFlag::set(app_folder / "logs" / "app.log");
  if (!stuck) GTEST_SKIP() << "this file system or user cannot mark files immutable";
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    plant_leftovers();
    EXPECT_EQ(run(), "legacy cleanup: failed: log folder\n");
    EXPECT_FALSE(fs::exists(app_folder / "debug-logging"));
    EXPECT_FALSE(fs::exists(provider));
    EXPECT_FALSE(fs::exists(marker));
  }
  testing::FakeWebAuthn failing;
  failing.remove = static_cast<webauthn::HRESULT>(0x80070005);
  // Several failures are joined with ", " in step order.
  EXPECT_EQ(run(failing.loader()), "legacy cleanup: failed: log folder, passkey provider registration\n");

  // Clearing the flag lets the log folder go, so this run completes.
  stuck.reset();
  EXPECT_EQ(run(), kDone);
  EXPECT_FALSE(any_leftover());
}

// The immutable app folder blocks both the flag and the logs, the immutable provider folder blocks
// its files, and the scripted `remove_all` failure blocks registration. The marker is not among
// the names.
TEST_F(LegacyCleanup, EveryStepCanFailAndEachIsNamedInOrder) {
  start();
  plant_leftovers();
  auto app_guard = testing::ImmutableFlag::set(app_folder);
  auto provider_guard = testing::ImmutableFlag::set(provider);
  if (!app_guard || !provider_guard) GTEST_SKIP() << "this file system or user cannot mark folders immutable";
  testing::FakeWebAuthn failing;
  failing.remove_all = static_cast<webauthn::HRESULT>(0x80004005);
  EXPECT_EQ(run(failing.loader()),
            "legacy cleanup: failed: debug-logging flag, log folder, passkey provider files, "
            "passkey provider registration\n");
}

// A dangling link as the marker counts as absent, so the steps run. Writing the marker follows the
// link: into a missing folder it fails and is named "marker", and into an existing folder it
// creates the target.
TEST_F(LegacyCleanup, AMarkerThatCannotBeReadCountsAsAbsentAndTheMarkerWriteDecides) {
  struct Case {
    const char* name;
    fs::path link_target;
    std::string line;
  };
  const Case cases[] = {
      {"a dangling link into a missing folder", home.root() / "gone" / "marker", "legacy cleanup: failed: marker\n"},
      {"a dangling link into an existing folder", home.root() / "marker-target", std::string(kDone)},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(app_folder);
    fs::remove(marker);
    fs::create_symlink(c.link_target, marker);
    write_file(app_folder / "debug-logging", "1");
    EXPECT_EQ(run(), c.line);
    EXPECT_FALSE(fs::exists(app_folder / "debug-logging")) << "the steps ran";
  }
  EXPECT_TRUE(fs::exists(marker)) << "the last write created the link's target";
}

TEST_F(LegacyCleanup, UnresolvableFoldersGiveTheOneLineAndTouchNothing) {
  // With an empty identifier the app folders cannot be resolved.
  start("");  // the app folders cannot be named without an identifier
  EXPECT_EQ(run(), "legacy cleanup: the app folders could not be resolved\n");
  // Nothing is created, not even the data folder.
  EXPECT_FALSE(fs::exists(home.data_home()));
}

}  // namespace
}  // namespace tessavondri
