/*
 * End-to-end tests of the over-the-air updater plugin, run in a headless app against a local
 * update server. start builds an app whose embedded asset table holds two files, configures the
 * plugin and grants its three commands to the main window. publish writes a signed tar.gz and a
 * manifest offering it, and call invokes a command and waits for the reply. serve asks the app's
 * asset host for a path, so a test can see whether the installed bundle or the embedded table
 * answered. Installed releases live in an ota folder under a temporary XDG_DATA_HOME, and many
 * tests count its entries.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <random>
#include <thread>

#include "support.hpp"
#include "webview/backend.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/ota_updater.hpp"
#include "webview/testing/app.hpp"

namespace webview {
namespace {

namespace fs = std::filesystem;
using headless::Reply;
using update_kit::testing::EntryKind;
using update_kit::testing::TarEntry;

// Paths on the update server that match the addresses built from the configured slugs; kManifest
// is followed by the client's current version.
constexpr const char* kManifest = "/update/tessavondri/tessavondri/manifest/";
constexpr const char* kBundle = "/download/tessavondri/tessavondri/latest/ota-dist.tar.gz";

// An app whose local data lives in a temporary folder, with the over-the-air
// updater in front of a small embedded table, and an update server.
class OtaUpdaterPlugin : public ::testing::Test {
 protected:
  // Pointing XDG_DATA_HOME at a temporary folder gives each test its own installed state; TearDown
  // resets the app before removing the variable.
  void SetUp() override { setenv("XDG_DATA_HOME", data_.path().c_str(), 1); }
  void TearDown() override {
    app_.reset();
    unsetenv("XDG_DATA_HOME");
  }

  // The plugin's release folders and its current link live here, under the app's data folder.
  fs::path ota_dir() const { return data_.path() / "com.example.test/ota"; }

  // Calling start again drops the running app first, so a test can simulate a restart over the
  // same data folder and server.
  void start(std::string native_version = "1.4.1") {
    app_.reset();
    auto context = testing::small_context();
    context.assets = std::make_unique<testing::MapProvider>(std::map<std::string, std::string, std::less<>>{
        {"/index.html", "embedded index"}, {"/only-embedded.js", "embedded script"}});
    context.product_info.version = *SemVer::parse(native_version);
    context.config.plugins.entries["ota-updater"] = {{"appSlug", "tessavondri"},
                                                     {"orgSlug", "tessavondri"},
                                                     {"cdnHost", server_.host()},
                                                     {"channel", "main.windows.1.4.1"},
                                                     {"pubkey", key_.public_key_setting()}};
    // Grants the three commands to windows matching main, the window whose reloads the tests
    // count.
    for (const char* command : {"check_for_updates", "apply_update", "set_channel"}) {
      acl::CommandGrant grant;
      grant.windows.push_back(*acl::Pattern::compile("main"));
      context.command_authority.allowed_commands[std::string("plugin:ota-updater|") + command] = {grant};
    }
    // options_ is read here, so a test must change it before calling start.
    plugins::OtaUpdater ota(context, options_);
    builder_ = std::make_unique<Builder>(modules::builtin_plugins());
    builder_->plugin(ota.plugin());
    app_ = testing::start(*builder_, std::move(context));
  }

  Reply call(const std::string& command, Json args = Json::object()) {
    // invoke_and_wait blocks until the reply. A failed command gives ok false, with the error text
    // as its value.
    return app_->backend().invoke_and_wait({"plugin:ota-updater|" + command, std::move(args)});
  }

  // Failures from serving or reading come back as text with an error prefix, so one comparison
  // checks both content and failure.
  std::string serve(std::string_view path) const {
    auto served = app_->backend().host()->serve(path);
    if (!served) return "error: " + served.error();
    auto bytes = read_whole(served->body);
    if (!bytes) return "error: " + bytes.error();
    return {bytes->begin(), bytes->end()};
  }

  int reloads() const { return app_->backend().window("main")->reloads; }

  // The leading slash is dropped so the path joins under the server root; an absolute right-hand
  // path would replace the root instead.
  fs::path archive() const { return server_.root() / std::string(kBundle).substr(1); }

  // Serves a signed bundle of `entries` and a manifest offering it as
  // `version` to clients now at `current`; returns the signature offered.
  // Without a comment it is signed as a release is, with the time and the
  // version; an empty comment keeps minisign's own.
  std::string publish(const std::vector<TarEntry>& entries, const std::string& version,
                      const std::string& current = "1.4.1", bool legacy = false,
                      const std::optional<std::string>& comment = std::nullopt) {
    fs::create_directories(archive().parent_path());
    update_kit::testing::write_tar_gz(archive(), entries);
    // The default comment carries a timestamp and the version, separated by a tab. A given comment
    // is passed to the signer unchanged.
    const std::string signed_comment =
        comment ? *comment : "timestamp:" + std::to_string(std::time(nullptr)) + "\tversion:" + version;
    // The signature covers the archive as it is now, so rewriting the archive later leaves this
    // signature for other bytes.
    const std::string signature = key_.sign_base64(archive(), legacy, signed_comment);
    offer(version, signature, current);
    return signature;
  }
  void offer(const std::string& version, const std::string& signature, const std::string& current = "1.4.1") {
    // Only the manifest for clients at current is replaced; a manifest for another current version
    // keeps what it had.
    server_.put(kManifest + current, Json{{"version", version}, {"signature", signature}}.dump());
  }

  // These options allow plain HTTP for the test server. A 1-second stall timeout keeps the stall
  // case short, and a 1 MiB bundle limit (1 << 20 = 1048576) is what the too-large case runs into.
  plugins::OtaOptions options_ = [] {
    plugins::OtaOptions options;
    options.fetch.allow_http = true;
    options.fetch.stall_timeout = std::chrono::seconds(1);
    options.max_bundle_bytes = 1 << 20;
    return options;
  }();
  sys::testing::TempDir data_;
  update_kit::testing::UpdateServer server_;
  update_kit::testing::SigningKey key_;
  std::unique_ptr<Builder> builder_;
  std::unique_ptr<headless::RunningApp> app_;
};

TEST_F(OtaUpdaterPlugin, NoUpdateWhenTheServerHasNothingNewer) {
  start();
  // A .status file beside a manifest path makes the server answer with that status; here 204 means
  // nothing newer.
  server_.put(std::string(kManifest) + "1.4.1.status", "204");
  auto none = call("check_for_updates");
  ASSERT_TRUE(none.ok) << none.value;
  EXPECT_TRUE(none.value.is_null());

  fs::remove(server_.root() / (std::string(kManifest).substr(1) + "1.4.1.status"));
  // An offer of the version already running counts as no update, so the placeholder signature is
  // never checked and nothing reloads.
  offer("1.4.1", "unused");
  auto same = call("apply_update");
  ASSERT_TRUE(same.ok) << same.value;
  EXPECT_TRUE(same.value.is_null());
  EXPECT_EQ(reloads(), 0);
  // Both the check and the apply fetched only the manifest, each with the configured channel; no
  // download happened.
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{std::string(kManifest) + "1.4.1?channel=over-the-air-main.windows.1.4.1",
                                      std::string(kManifest) + "1.4.1?channel=over-the-air-main.windows.1.4.1"}));
  EXPECT_EQ(serve("/"), "embedded index");
}

TEST_F(OtaUpdaterPlugin, AnAppliedBundleIsServedInFrontOfTheEmbeddedTableAndSurvivesARestart) {
  start();
  publish({{"./index.html", EntryKind::File, "bundle index"},
           {"./settings.html", EntryKind::File, "bundle settings"},
           {"./_next/app.js", EntryKind::File, "bundle script"}},
          "1.5.0");
  auto offered = call("check_for_updates");
  ASSERT_TRUE(offered.ok) << offered.value;
  EXPECT_EQ(offered.value, (Json{{"version", "1.5.0"}, {"currentVersion", "1.4.1"}}));
  EXPECT_EQ(serve("/"), "embedded index") << "checking installs nothing";

  auto applied = call("apply_update");
  ASSERT_TRUE(applied.ok) << applied.value;
  EXPECT_EQ(applied.value, (Json{{"version", "1.5.0"}}));
  // The download carries the same channel query as the check.
  EXPECT_EQ(server_.requests().back(), std::string(kBundle) + "?channel=over-the-air-main.windows.1.4.1");

  // The reload follows the reply on the main thread.
  app_->handle().run_on_main([] {});
  // The empty task above waits behind earlier main-thread work, so by here the reload queued after
  // the reply has run.
  EXPECT_EQ(reloads(), 1);
  EXPECT_EQ(serve("/"), "bundle index");
  // A path without an extension finds its .html file, so /settings serves settings.html.
  EXPECT_EQ(serve("/settings"), "bundle settings");
  EXPECT_EQ(serve("/_next/app.js"), "bundle script");
  // Files the bundle lacks come from the embedded table, and a path found in neither gets the
  // bundle's index.html.
  EXPECT_EQ(serve("/only-embedded.js"), "embedded script");
  EXPECT_EQ(serve("/nowhere.js"), "bundle index");

  start();
  EXPECT_EQ(serve("/"), "bundle index") << "the current bundle is picked up at start";
  // After the restart the client reports 1.5.0 as its current version, so the check asks for the
  // 1.5.0 manifest.
  server_.put(std::string(kManifest) + "1.5.0.status", "204");
  EXPECT_TRUE(call("check_for_updates").value.is_null());
  EXPECT_EQ(server_.requests().back(), std::string(kManifest) + "1.5.0?channel=over-the-air-main.windows.1.4.1");
}

TEST_F(OtaUpdaterPlugin, ALegacySignedBundleApplies) {
  start();
  // The legacy flag goes to sign_base64. This entry has no ./ prefix and still unpacks to
  // /index.html.
  publish({{"index.html", EntryKind::File, "legacy bundle"}}, "1.4.2", "1.4.1", true);
  auto applied = call("apply_update");
  ASSERT_TRUE(applied.ok) << applied.value;
  EXPECT_EQ(serve("/index.html"), "legacy bundle");
}

TEST_F(OtaUpdaterPlugin, ABundleThatFailsAnyCheckNeverBecomesCurrent) {
  // A 64 KiB (65536-byte) per-file unpack limit; the sparse case below declares 64 GiB, which
  // exceeds it.
  options_.unpack.max_file_bytes = 64 * 1024;
  start();
  publish({{"index.html", EntryKind::File, "good bundle"}}, "1.5.0");
  ASSERT_TRUE(call("apply_update").ok);
  app_->handle().run_on_main([] {});
  // 1.5.0 is now installed. Every case below must leave it served and the reload count unchanged.
  const int reloads_before = reloads();

  const fs::path archive = server_.root() / std::string(kBundle).substr(1);
  const std::string manifest = std::string(kManifest) + "1.5.0";
  const std::vector<TarEntry> next{{"index.html", EntryKind::File, "next bundle"}};
  update_kit::testing::SigningKey stranger;
  // 2 MiB of pseudo-random bytes from a fixed seed barely compress, so the download exceeds the 1
  // MiB limit.
  std::string noise(2 << 20, '\0');
  std::mt19937 random(11);
  for (char& c : noise) c = static_cast<char>(random());
  // Each case offers 1.6.0 to a client at 1.5.0, the installed version.
  auto publish_next = [&](const std::vector<TarEntry>& entries) { publish(entries, "1.6.0", "1.5.0"); };

  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string error;
  } cases[] = {
      {"another key",
       [&] {
         publish_next(next);
         // The archive is valid, but the manifest's signature comes from a key the app was not
         // configured with.
         offer("1.6.0", stranger.sign_base64(archive), "1.5.0");
       },
       "the signature was made with another key"},
      {"signature of another file",
       [&] {
         // A signature over other contents is kept and then the archive is replaced, so the key
         // matches but the bytes do not.
         publish_next({{"index.html", EntryKind::File, "other"}});
         const std::string signature = key_.sign_base64(archive);
         publish_next(next);
         offer("1.6.0", signature, "1.5.0");
       },
       "the signature does not match the downloaded file"},
      {"truncated download",
       [&] {
         publish_next(next);
         // A .truncate file beside the archive makes the server end the download early.
         server_.put(std::string(kBundle) + ".truncate", "");
       },
       "the download ended before it was complete"},
      {"too large", [&] { publish_next({{"noise", EntryKind::File, noise}}); },
       "the download is larger than the limit of 1048576 bytes"},
      {"parent path", [&] { publish_next({{"index.html", EntryKind::File, "x"}, {"../../evil", EntryKind::File, "x"}}); },
       "the archive holds an unsafe path: ../../evil"},
      {"absolute path", [&] { publish_next({{(data_.path() / "evil").string(), EntryKind::File, "x"}}); },
       "the archive holds an unsafe path: " + (data_.path() / "evil").string()},
      {"escaping link", [&] { publish_next({{"index.html", EntryKind::Symlink, "../../../../evil"}}); },
       "the archive holds a link that leaves its folder: index.html"},
      {"damaged archive",
       [&] {
         // These bytes are signed correctly, so the failure must come from unpacking the archive,
         // not from the signature.
         sys::testing::write_file(archive, "this is not gzip");
         offer("1.6.0", key_.sign_base64(archive, false, "timestamp:" + std::to_string(std::time(nullptr)) + "\tversion:1.6.0"), "1.5.0");
       },
       "the archive could not be read: Unrecognized archive format"},
      {"malformed manifest", [&] { server_.put(manifest, "{\"version\":"); },
       "the over-the-air manifest is not a JSON object"},
      {"version that does not parse", [&] { offer("1.6", "sig", "1.5.0"); },
       "the over-the-air manifest's version is not a semantic version: 1.6"},
      {"stalled server",
       [&] {
         publish_next(next);
         server_.put(std::string(kBundle) + ".stall", "");
       },
       "the update server stopped responding"},
      {"sparse file beyond the limit",
       [&] { publish_next({{"index.html", EntryKind::File, "<p>", 0644, std::uint64_t{64} << 30}}); },
       "the archive holds a file larger than the limit of 65536 bytes: index.html"},
  };
  for (const auto& c : cases) {
    // Control files left by an earlier case are removed, so each case starts against a plain
    // server.
    for (const char* control : {".truncate", ".stall"}) fs::remove(archive.string() + control);
    c.prepare();
    auto result = call("apply_update");
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.value, c.error) << c.name;
    EXPECT_EQ(serve("/"), "good bundle") << c.name;
    EXPECT_EQ(reloads(), reloads_before) << c.name;
    // Exactly two names remain after any failure, so no staging folder or half-installed release
    // is left behind.
    EXPECT_THAT(sys::testing::names_in(ota_dir()), ::testing::SizeIs(2)) << c.name << ": only current and its release";
    // No case may create a file outside the ota folder through an unsafe path or link.
    EXPECT_FALSE(fs::exists(data_.path() / "evil")) << c.name;
  }
}

TEST_F(OtaUpdaterPlugin, AnInterruptedUnpackingLeavesThePreviousBundleAndIsClearedAtTheNextStart) {
  start();
  publish({{"index.html", EntryKind::File, "first bundle"}}, "1.5.0");
  ASSERT_TRUE(call("apply_update").ok);
  // What a kill in the middle of unpacking leaves behind.
  sys::testing::write_file(ota_dir() / ".staging-Kx81aa/bundle.tar.gz", "partial");
  sys::testing::write_file(ota_dir() / ".staging-Kx81aa/files/index.html", "half written");

  // The restart must delete the leftover staging folder and keep the first bundle current.
  start();
  EXPECT_EQ(serve("/"), "first bundle");
  EXPECT_FALSE(fs::exists(ota_dir() / ".staging-Kx81aa"));
  EXPECT_THAT(sys::testing::names_in(ota_dir()), ::testing::SizeIs(2));
  // A later apply still succeeds, and the count returns to two, so the first release no longer
  // remains beside the second.
  publish({{"index.html", EntryKind::File, "second bundle"}}, "1.6.0", "1.5.0");
  ASSERT_TRUE(call("apply_update").ok);
  EXPECT_EQ(serve("/"), "second bundle");
  EXPECT_THAT(sys::testing::names_in(ota_dir()), ::testing::SizeIs(2));
}

// Signatures made by minisign as it is: its own comment carries the signing
// time; a signer may add the version.
TEST_F(OtaUpdaterPlugin, AReplayedOlderBundleInstallsNothingAndLaterUpdatesStillApply) {
  // now anchors the comments, so offers can be dated a day earlier or seconds later than the tests
  // run.
  const std::int64_t now = std::time(nullptr);
  auto comment = [](std::int64_t at, const std::string& extra = "") {
    // The comment holds a signing time and a file name; it names a version only if extra adds one.
    return "timestamp:" + std::to_string(at) + "\tfile:ota-dist.tar.gz" + extra;
  };
  start();
  const std::string old_signature =
      publish({{"index.html", EntryKind::File, "old bundle"}}, "1.4.5", "1.4.1", false, comment(now - 86400));
  const std::string old_archive = sys::testing::read_file(archive());
  // 1.5.0 is signed with minisign's own comment, so it names no version.
  const std::string installed_signature =
      publish({{"index.html", EntryKind::File, "bundle 1.5.0"}}, "1.5.0", "1.4.1", false, "");  // minisign's own
  const std::string installed_archive = sys::testing::read_file(archive());
  auto applied = call("apply_update");
  ASSERT_TRUE(applied.ok) << applied.value;

  // Puts saved archive bytes back and offers them under any version, to a client at 1.5.0 unless
  // told otherwise.
  auto replay = [&](const std::string& bytes, const std::string& signature, const std::string& as,
                    const std::string& current = "1.5.0") {
    sys::testing::write_file(archive(), bytes);
    offer(as, signature, current);
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string error;
  } refused[] = {
      {"older bundle offered as 99.0.0", [&] { replay(old_archive, old_signature, "99.0.0"); },
       "the update was signed before the one installed"},
      {"installed bundle offered again as 1.6.0",
       [&] { replay(installed_archive, installed_signature, "1.6.0"); },
       "the update was signed in the same second as the one installed and names no version"},
      {"signed version differs",
       [&] { publish({{"index.html", EntryKind::File, "x"}}, "1.7.0", "1.5.0", false, comment(now + 10, "\tversion:1.8.0")); },
       "the signature is for version 1.8.0, not for the offered version 1.7.0"},
      {"comment states nothing",
       [&] { publish({{"index.html", EntryKind::File, "x"}}, "1.7.0", "1.5.0", false, "release build"); },
       "the signature's trusted comment names neither its signing time nor a version"},
  };
  // Refusals go by signing time, not by the offered number. 99.0.0 is refused because its
  // signature is a day older. The installed bytes offered again share the installed bundle's
  // second, and with no version named nothing sets them apart.
  for (const auto& c : refused) {
    c.prepare();
    auto result = call("apply_update");
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.value, c.error) << c.name;
    EXPECT_EQ(serve("/"), "bundle 1.5.0") << c.name;
    EXPECT_THAT(sys::testing::names_in(ota_dir()), ::testing::SizeIs(2)) << c.name;
  }

  // Signed 20 seconds after now and naming its own version, this bundle passes both the time check
  // and the version check.
  publish({{"index.html", EntryKind::File, "bundle 1.7.0"}}, "1.7.0", "1.5.0", false, comment(now + 20, "\tversion:1.7.0"));
  auto later = call("apply_update");
  ASSERT_TRUE(later.ok) << later.value;
  EXPECT_EQ(later.value, (Json{{"version", "1.7.0"}}));
  EXPECT_EQ(serve("/"), "bundle 1.7.0");

  // After the restart the installed 1.7.0's signing time is still known, so the day-old replay is
  // refused again.
  start();
  replay(old_archive, old_signature, "99.0.0", "1.7.0");
  auto after_restart = call("apply_update");
  EXPECT_EQ(after_restart.value, "the update was signed before the one installed") << "remembered across a start";
  EXPECT_EQ(serve("/"), "bundle 1.7.0");
}

// The drip passes the stall guard; only the deadline ends it.
TEST_F(OtaUpdaterPlugin, ADownloadThatDripsPastTheDeadlineFails) {
  options_.fetch.stall_timeout = std::chrono::seconds(30);
  options_.fetch.deadline = std::chrono::seconds(2);
  start();
  publish({{"index.html", EntryKind::File, std::string(50000, 'd')}}, "1.5.0");
  server_.put(std::string(kBundle) + ".drip", "");
  auto result = call("apply_update");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.value, "the update server did not finish within 2 seconds");
  EXPECT_EQ(serve("/"), "embedded index");
  // A failed first install leaves the ota folder empty: no release and no current link.
  EXPECT_THAT(sys::testing::names_in(ota_dir()), ::testing::IsEmpty());
}

TEST_F(OtaUpdaterPlugin, AStuckDownloadBlocksNeitherChecksNorTheNextApply) {
  start();
  publish({{"index.html", EntryKind::File, "bundle 1.5.0"}, {"filler", EntryKind::File, std::string(50000, 'f')}},
          "1.5.0");
  server_.put(std::string(kBundle) + ".drip", "");
  // invoke returns a future without waiting, so this apply stays inside its dripping download
  // while the test goes on.
  auto stuck = app_->backend().invoke({"plugin:ota-updater|apply_update", Json::object()});
  const fs::path dripping = archive().string() + ".dripping";
  // The server creates a .dripping marker once the download starts. The test polls up to 3000
  // times at 20 ms, 60 seconds in all.
  for (int i = 0; i < 3000 && !fs::exists(dripping); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(dripping)) << "the first apply never started its download";

  auto checked = call("check_for_updates");
  ASSERT_TRUE(checked.ok) << checked.value;
  EXPECT_EQ(checked.value["version"], "1.5.0");
  // A second apply finishes while the first is still downloading.
  auto applied = call("apply_update");
  ASSERT_TRUE(applied.ok) << applied.value;
  EXPECT_EQ(applied.value, (Json{{"version", "1.5.0"}}));
  EXPECT_EQ(serve("/"), "bundle 1.5.0");

  fs::remove(dripping);  // the server hangs up on the first download
  // When the first download ends short, its error arrives, and the bundle from the second apply
  // stays current.
  ASSERT_EQ(stuck.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto first = stuck.get();
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.value, "the download ended before it was complete");
  EXPECT_EQ(serve("/"), "bundle 1.5.0");
  EXPECT_THAT(sys::testing::names_in(ota_dir()), ::testing::SizeIs(2));
}

// What a sparse archive unpacked before the size limits did: an index.html
// too large to serve.
TEST_F(OtaUpdaterPlugin, ABundleThatCannotBeServedIsSetAsideForTheEmbeddedFiles) {
  const std::int64_t now = std::time(nullptr);
  start();
  publish({{"index.html", EntryKind::File, "bundle index"}, {"app.js", EntryKind::File, "bundle script"}}, "1.5.0",
          "1.4.1", false, "timestamp:" + std::to_string(now) + "\tversion:1.5.0");
  ASSERT_TRUE(call("apply_update").ok);
  // canonical follows the current link to the release folder itself.
  const fs::path release = fs::canonical(ota_dir() / "current");
  // Growing index.html to 64 GiB makes it too large to read whole, without writing those bytes.
  fs::resize_file(release / "files/index.html", std::uint64_t{64} << 30);

  EXPECT_EQ(serve("/"), "embedded index");
  // The embedded table has no /app.js, so getting the embedded index shows the whole bundle was
  // dropped, not just the broken file.
  EXPECT_EQ(serve("/app.js"), "embedded index") << "the whole bundle is set aside";
  // symlink_status checks the link itself, so this confirms current is gone even as a dangling
  // link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ota_dir() / "current")));
  EXPECT_TRUE(fs::is_symlink(ota_dir() / "set-aside"));
  start();
  EXPECT_EQ(serve("/"), "embedded index") << "and stays aside at the next start";

  // The set-aside bundle still bounds what may follow it.
  publish({{"index.html", EntryKind::File, "older"}}, "1.6.0", "1.4.1", false,
          "timestamp:" + std::to_string(now - 60) + "\tfile:ota-dist.tar.gz");
  // The set-aside bundle was signed at now, so a bundle signed a minute earlier is refused.
  EXPECT_EQ(call("apply_update").value, "the update was signed before the one installed");
  publish({{"index.html", EntryKind::File, "bundle 1.6.0"}}, "1.6.0", "1.4.1", false,
          "timestamp:" + std::to_string(now + 60) + "\tversion:1.6.0");
  auto repaired = call("apply_update");
  ASSERT_TRUE(repaired.ok) << repaired.value;
  EXPECT_EQ(serve("/"), "bundle 1.6.0");
  // After the repair only current and its release remain.
  EXPECT_THAT(sys::testing::names_in(ota_dir()), ::testing::SizeIs(2)) << "the set-aside bundle is pruned";
}

// The peak resident memory, in KiB, after it was reset to what is resident now.
std::uint64_t peak_after_reset(bool reset) {
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

// The byte depends on the offset, and the offset / 4093 term shifts the pattern along the file.
// For example, offset 1 gives 7 and offset 4093 gives 236, so a piece read from the wrong place is
// unlikely to match.
std::uint8_t pattern_at(std::uint64_t offset) { return static_cast<std::uint8_t>(offset * 7 + offset / 4093); }

TEST_F(OtaUpdaterPlugin, ABundleFileIsSentAsItIsReadNotHeldWhole) {
  start();
  publish({{"index.html", EntryKind::File, "bundle index"}}, "1.5.0");
  ASSERT_TRUE(call("apply_update").ok);
  // Larger than a bundle file may be read whole, and real bytes, not a hole.
  constexpr std::uint64_t kSize = std::uint64_t{200} << 20, kPiece = std::uint64_t{1} << 20;
  ASSERT_GT(kSize, options_.unpack.max_file_bytes);
  std::vector<std::uint8_t> piece(kPiece);
  {
    std::ofstream out(fs::canonical(ota_dir() / "current") / "files/big.bin", std::ios::binary);
    for (std::uint64_t at = 0; at < kSize; at += kPiece) {
      for (std::uint64_t i = 0; i < kPiece; ++i) piece[i] = pattern_at(at + i);
      out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(kPiece));
    }
    ASSERT_TRUE(out.flush());
  }

  // The peak is reset just before serving, so it measures only what serving and reading add.
  const std::uint64_t before = peak_after_reset(true);
  auto served = app_->backend().host()->serve("/big.bin");
  ASSERT_TRUE(served) << served.error();
  // The body is a file handle, not the bytes themselves; the loop reads it through the single 1
  // MiB buffer.
  ASSERT_TRUE(std::holds_alternative<AssetFile>(served->body));
  const auto& file = std::get<AssetFile>(served->body);
  ASSERT_EQ(file.size(), kSize);
  EXPECT_EQ(served->mime_type, "application/octet-stream");
  std::uint64_t mismatched = 0;
  for (std::uint64_t at = 0; at < kSize; at += kPiece) {
    auto read = file.read_at(at, piece);
    ASSERT_EQ(read, kPiece) << "at " << at;
    for (std::uint64_t i = 0; i < kPiece; ++i) mismatched += piece[i] != pattern_at(at + i);
  }
  EXPECT_EQ(mismatched, 0u);
  // Generous: holding the file whole would add 200 MiB.
  EXPECT_LT(peak_after_reset(false), before + (64 << 10)) << "KiB at the peak, from " << before;
  EXPECT_EQ(serve("/"), "bundle index") << "the bundle stays in use";
}

// The provider opens a file once per request; what happens to it afterwards
// reaches the reader as the whole file or an error, never a shorter one.
TEST_F(OtaUpdaterPlugin, ABundleFileRemovedOrCutShortAfterItWasOpened) {
  start();
  publish({{"index.html", EntryKind::File, "bundle index"},
           {"app.js", EntryKind::File, "bundle script"},
           {"data.bin", EntryKind::File, std::string(5000, 'd')}},
          "1.5.0");
  ASSERT_TRUE(call("apply_update").ok);
  const fs::path files = fs::canonical(ota_dir() / "current") / "files";
  // Both files are opened before being changed, so these handles outlive the removal and the
  // truncation.
  auto script = app_->backend().host()->serve("/app.js");
  auto data = app_->backend().host()->serve("/data.bin");
  ASSERT_TRUE(script && data);

  fs::remove(files / "app.js");
  fs::resize_file(files / "data.bin", 100);
  // The removed file still yields all its bytes through the handle opened before.
  const auto whole = read_whole(script->body);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(std::string(whole->begin(), whole->end()), "bundle script");
  // A file cut from 5000 to 100 bytes after opening gives an error rather than 100 bytes.
  EXPECT_EQ(read_whole(data->body), std::unexpected(std::string("the file ended before its length")));
  // A new request for the removed file falls back to the bundle's index.html.
  EXPECT_EQ(serve("/app.js"), "bundle index") << "a file no longer there is not the bundle's";
}

TEST_F(OtaUpdaterPlugin, ABundleInstalledForAnotherNativeVersionIsNotServed) {
  start();
  publish({{"index.html", EntryKind::File, "bundle for 1.4.1"}}, "1.5.0");
  ASSERT_TRUE(call("apply_update").ok);
  // The bundle was recorded for native 1.4.1, so an app at 1.6.0 serves its embedded files
  // instead.
  start("1.6.0");
  EXPECT_EQ(serve("/"), "embedded index");
}

TEST_F(OtaUpdaterPlugin, TheChannelChangesLaterChecks) {
  start();
  // Every check is answered 204, so only the request address is under test.
  server_.put(std::string(kManifest) + "1.4.1.status", "204");
  const std::string check = std::string(kManifest) + "1.4.1";
  struct Case {
    std::string channel;
    std::string query;
  } cases[] = {
      {"beta.windows.1.4.1", "?channel=over-the-air-beta.windows.1.4.1"},
      {"a&b=c", "?channel=over-the-air-a%26b%3Dc"},
      {"", "?channel=over-the-air"},
  };
  for (const auto& c : cases) {
    // The empty channel yields the bare over-the-air query.
    auto set = call("set_channel", {{"channel", c.channel}});
    ASSERT_TRUE(set.ok) << set.value;
    ASSERT_TRUE(call("check_for_updates").ok);
    EXPECT_EQ(server_.requests().back(), check + c.query);
  }
  // A number in place of a channel string is refused.
  auto bad = call("set_channel", {{"channel", 3}});
  EXPECT_FALSE(bad.ok);
}

}  // namespace
}  // namespace webview
