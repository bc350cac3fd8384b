/*
 * Drives the updater plugin end to end through its commands, against a local update server and a
 * temporary installation whose "current" link names the program folder. Each test calls start,
 * which builds a fresh app with the plugin configured for one endpoint and public key. The test
 * then publishes signed packages and manifests on the server and invokes check, download, install
 * or download_and_install. check hands back an rid that the other commands take. The tests then
 * inspect where current points, what the install and data folders hold, and the scripts sent to
 * the page as progress events. Companion files beside a served path (".status", ".truncate",
 * ".stall") make the server answer with another status, cut the body short, or stop responding.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <random>

#include "support.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/updater.hpp"
#include "webview/testing/app.hpp"

namespace webview {
namespace {

namespace fs = std::filesystem;
using headless::Reply;
using update_kit::testing::EntryKind;

// An installed program: <install>/app-1 holding "program", named by
// <install>/current, and an update server offering packages for it.
class UpdaterPlugin : public ::testing::Test {
 protected:
  // XDG_DATA_HOME sends the plugin's data folder into data_, where updater_dir looks. The link
  // target is relative, so current resolves to app-1 inside the same install folder.
  void SetUp() override {
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    sys::testing::write_file(program_dir() / "program", "old");
    fs::create_directory_symlink("app-1", install_.path() / "current");
  }
  // The app goes first, while the environment it was started with is still in place.
  void TearDown() override {
    app_.reset();
    unsetenv("XDG_DATA_HOME");
  }
  fs::path updater_dir() const { return data_.path() / "com.example.test/updater"; }

  fs::path program_dir() const { return install_.path() / "app-1"; }
  // canonical follows the link, so comparing it with canonical(program_dir()) tells whether an
  // install switched it.
  fs::path current_dir() const { return fs::canonical(install_.path() / "current"); }

  // The default endpoint expands to /update/linux-x86_64/<running>, the path offer writes to.
  void start(std::string endpoint = "/update/{{target}}-{{arch}}/{{current_version}}",
             const std::string& running = "1.4.1") {
    // Drops any earlier app, so a test can restart the plugin as a newer running version.
    app_.reset();
    auto context = testing::small_context();
    context.product_info.version = *SemVer::parse(running);
    context.config.plugins.entries["updater"] = {{"endpoints", {server_.base_url() + endpoint}},
                                                 {"pubkey", key_.public_key_setting()}};
    // Grants all four updater commands to windows matching "main".
    for (const char* command : {"check", "download", "install", "download_and_install"}) {
      acl::CommandGrant grant;
      grant.windows.push_back(*acl::Pattern::compile("main"));
      context.command_authority.allowed_commands[std::string("plugin:updater|") + command] = {grant};
    }
    plugins::UpdaterOptions options;
    // One second without data fails a fetch, which keeps the ".stall" case short. The package
    // limit 1 << 20 is 1048576 bytes, the number in the "too large" error.
    options.fetch.allow_http = true;
    options.fetch.stall_timeout = std::chrono::seconds(1);
    options.max_package_bytes = 1 << 20;
    // After a restart, running_dir_ makes the plugin treat the folder a previous update installed
    // as its own.
    options.program_dir = running_dir_.empty() ? program_dir() : running_dir_;
    builder_ = std::make_unique<Builder>(modules::builtin_plugins());
    builder_->plugin(plugins::updater_plugin(options));
    app_ = testing::start(*builder_, std::move(context));
  }

  // Replies carry ok plus a value that is either the result or the error text.
  Reply call(const std::string& command, Json args = Json::object()) {
    return app_->backend().invoke_and_wait({"plugin:updater|" + command, std::move(args)});
  }

  // Serves a signed package of `files` at /pkg.tar.gz; returns its signature
  // (minisign's own trusted comment unless one is given).
  std::string publish_package(const std::vector<update_kit::testing::TarEntry>& files, bool legacy = false,
                              const std::string& comment = "") {
    // Every package is served at the same path, so publishing again replaces the earlier archive;
    // tests that need an older package keep its bytes themselves.
    const fs::path archive = server_.root() / "pkg.tar.gz";
    update_kit::testing::write_tar_gz(archive, files);
    return key_.sign_base64(archive, legacy, comment);
  }

  // The path matches the default endpoint for the given running version.
  void offer(const Json& manifest, const std::string& running = "1.4.1") {
    server_.put("/update/linux-x86_64/" + running, manifest.dump());
  }
  Json flat(const std::string& version, const std::string& signature) const {
    return {{"version", version}, {"url", package_url()}, {"signature", signature}};
  }
  std::string package_url() const { return server_.base_url() + "/pkg.tar.gz"; }

  // The program entry gets mode 0755 so the install can be checked for its exec bit; the manifest
  // uses the per-platform form.
  Json offer_new_program(bool legacy = false) {
    const std::string signature = publish_package(
        {{"program", EntryKind::File, "new", 0755}, {"lib/data.txt", EntryKind::File, "data"}}, legacy);
    return {{"version", "1.5.0"},
            {"notes", "Faster"},
            {"pub_date", "2025-06-01T00:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", package_url()}, {"signature", signature}}}}}};
  }

  // Returns 0 when the check found no update or failed, after recording the failure.
  std::int64_t checked_rid() {
    auto checked = call("check");
    EXPECT_TRUE(checked.ok) << checked.value;
    EXPECT_TRUE(checked.value.is_object()) << checked.value;
    return checked.value.value("rid", std::int64_t{0});
  }

  sys::testing::TempDir data_;
  sys::testing::TempDir install_;
  update_kit::testing::UpdateServer server_;
  update_kit::testing::SigningKey key_;
  fs::path running_dir_;  // the program's folder when not the first one
  std::unique_ptr<Builder> builder_;
  std::unique_ptr<headless::RunningApp> app_;
};

// A 204 status file makes check return null. Once it is removed, a manifest for the running
// version itself is also no update, so its signature "x" never matters.
TEST_F(UpdaterPlugin, NoUpdateWhenTheServerSaysSoOrOffersNothingNewer) {
  start();
  server_.put("/update/linux-x86_64/1.4.1.status", "204");
  auto none = call("check");
  ASSERT_TRUE(none.ok) << none.value;
  EXPECT_TRUE(none.value.is_null());

  fs::remove(server_.root() / "update/linux-x86_64/1.4.1.status");
  offer({{"version", "1.4.1"}, {"url", package_url()}, {"signature", "x"}});
  auto same = call("check");
  ASSERT_TRUE(same.ok) << same.value;
  EXPECT_TRUE(same.value.is_null());
}

TEST_F(UpdaterPlugin, EndpointTokensAreReplacedInBothEncodings) {
  // Upper- and lower-case percent-encoded braces are both replaced, as are tokens in the query
  // string; the recorded request shows the single resulting path.
  start("/update/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d/{{current_version}}?from=%7B%7Bcurrent_version%7D%7D");
  server_.put("/update/linux-x86_64/1.4.1.status", "204");
  ASSERT_TRUE(call("check").ok);
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"/update/linux-x86_64/1.4.1?from=1.4.1"}));
}

TEST_F(UpdaterPlugin, AnUpdateIsDownloadedWithProgressVerifiedAndSwitchedIn) {
  start();
  offer(offer_new_program());
  auto checked = call("check");
  ASSERT_TRUE(checked.ok) << checked.value;
  // rid 1 is the first id handed out in this app; body and date come from notes and pub_date.
  EXPECT_EQ(checked.value, (Json{{"rid", 1},
                                 {"version", "1.5.0"},
                                 {"currentVersion", "1.4.1"},
                                 {"body", "Faster"},
                                 {"date", "2025-06-01T00:00:00Z"}}));

  // onEvent 7 is the channel id the progress scripts are addressed to.
  auto installed = call("download_and_install", {{"rid", 1}, {"onEvent", 7}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_TRUE(installed.value.is_null());

  // Installing makes current name a new folder; app-1, which the running program uses, keeps the
  // old file.
  EXPECT_NE(current_dir(), fs::canonical(program_dir()));
  EXPECT_EQ(sys::testing::read_file(current_dir() / "program"), "new");
  EXPECT_EQ(sys::testing::read_file(current_dir() / "lib/data.txt"), "data");
  EXPECT_EQ(sys::testing::read_file(program_dir() / "program"), "old") << "the running program stays";
  EXPECT_EQ(fs::status(current_dir() / "program").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  const auto scripts = app_->backend().window("main")->evaluated_scripts;
  // At least Started, one Progress and Finished.
  ASSERT_GE(scripts.size(), 3u);
  const std::string prefix = "window.__WEBVIEW__.__updaterEvent(7,";
  const auto size = fs::file_size(server_.root() / "pkg.tar.gz");
  const Json started{{"event", "Started"}, {"data", {{"contentLength", size}}}};
  EXPECT_EQ(scripts.front(), prefix + started.dump() + ")");
  EXPECT_EQ(scripts.back(), prefix + R"({"event":"Finished"})" + ")");
  std::uint64_t total = 0;
  // Every script between the first and the last must be a Progress event, and their chunk lengths
  // add up to the archive size.
  for (std::size_t i = 1; i + 1 < scripts.size(); ++i) {
    ASSERT_TRUE(scripts[i].starts_with(prefix) && scripts[i].ends_with(")")) << scripts[i];
    const Json event = Json::parse(scripts[i].substr(prefix.size(), scripts[i].size() - prefix.size() - 1));
    ASSERT_EQ(event["event"], "Progress");
    total += event["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(total, size);

  // After a successful install the id is gone.
  auto again = call("install", {{"rid", 1}});
  EXPECT_EQ(again.value, "no update has the id 1");
}

TEST_F(UpdaterPlugin, DownloadThenInstallWithALegacySignatureAndTheFlatForm) {
  start();
  // offer_new_program(true) publishes a package with a legacy signature, which is then offered in
  // the flat form.
  Json manifest = offer_new_program(true);
  offer({{"version", "1.5.0"},
         {"url", package_url()},
         {"signature", manifest["platforms"]["linux-x86_64"]["signature"]}});
  const auto rid = checked_rid();
  // Install before download is refused with its own message.
  auto early = call("install", {{"rid", rid}});
  EXPECT_EQ(early.value, "this update has not been downloaded yet");
  auto downloaded = call("download", {{"rid", rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  // No onEvent was given, so no script reaches the page.
  EXPECT_TRUE(app_->backend().window("main")->evaluated_scripts.empty()) << "no channel, no events";
  EXPECT_EQ(current_dir(), fs::canonical(program_dir())) << "downloading installs nothing";
  auto installed = call("install", {{"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(sys::testing::read_file(current_dir() / "program"), "new");
}

TEST_F(UpdaterPlugin, APackageThatFailsItsChecksInstallsNothing) {
  start();
  const std::vector<update_kit::testing::TarEntry> good{{"program", EntryKind::File, "new"}};
  std::mt19937 random(3);
  // 2 << 20 is 2097152 bytes. Seeded random bytes barely shrink under gzip, so the archive stays
  // over the 1048576-byte limit.
  std::string noise(2 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const fs::path archive = server_.root() / "pkg.tar.gz";
  // A second key, whose signatures the configured public key must reject.
  update_kit::testing::SigningKey stranger;

  struct Case {
    const char* name;
    std::function<std::string()> publish;  // serves the package, returns the signature to offer
    std::string error;
  } cases[] = {
      {"another key", [&] { publish_package(good); return stranger.sign_base64(archive); },
       "the signature was made with another key"},
      {"signature of another file",
       [&] {
         // The signature is taken from the first archive, then the second publish replaces the
         // served file.
         auto signature = publish_package(good);
         publish_package({{"program", EntryKind::File, "evil"}});
         return signature;
       },
       "the signature does not match the downloaded file"},
      {"not a signature", [&] { publish_package(good); return update_kit::testing::base64("hello"); },
       "the signature is not a minisign signature"},
      {"cut short",
       [&] {
         // The truncate file makes the server end the body early.
         server_.put("/pkg.tar.gz.truncate", "");
         return publish_package(good);
       },
       "the download ended before it was complete"},
      {"too large", [&] { return publish_package({{"noise", EntryKind::File, noise}}); },
       "the download is larger than the limit of 1048576 bytes"},
      {"unsafe content", [&] { return publish_package({{"../escaped", EntryKind::File, "x"}}); },
       "the archive holds an unsafe path: ../escaped"},
      {"missing",
       [&] {
         server_.put("/pkg.tar.gz.status", "404");
         return publish_package(good);
       },
       "the update server answered with HTTP status 404"},
  };
  for (const auto& c : cases) {
    // Clears the control files left by the previous case, so each case fails only for its own
    // reason.
    for (const char* control : {".truncate", ".status"}) fs::remove(archive.string() + control);
    offer({{"version", "1.5.0"}, {"url", package_url()}, {"signature", c.publish()}});
    // Every case gets a fresh rid from a new check.
    auto result = call("download_and_install", {{"rid", checked_rid()}});
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.value, c.error) << c.name;
    // After any failure, current still names app-1 and the install folder holds only app-1 and
    // current, with no staging folder. Nothing was written beside the install folder.
    EXPECT_EQ(current_dir(), fs::canonical(program_dir())) << c.name;
    EXPECT_THAT(std::vector(fs::directory_iterator(install_.path()), fs::directory_iterator()),
                ::testing::SizeIs(2))
        << c.name;
    EXPECT_FALSE(fs::exists(install_.path().parent_path() / "escaped")) << c.name;
  }
}

TEST_F(UpdaterPlugin, BadAnswersAndStallsAreClearErrors) {
  start();
  struct Case {
    std::string body;
    std::string control;
    std::string error;
  } cases[] = {
      {"not json", "", "the update server's answer is not a JSON object"},
      {R"({"version":"1.5"})", "", "the update server's version is not a semantic version: 1.5"},
      {"{}", ".status", "the update server answered with HTTP status 503"},
      {R"({"version":"1.5.0"})", ".stall", "the update server stopped responding"},
  };
  for (const auto& c : cases) {
    // Clears the control files per case, as above.
    for (const char* control : {".status", ".stall"}) fs::remove(server_.root() / ("update/linux-x86_64/1.4.1" + std::string(control)));
    server_.put("/update/linux-x86_64/1.4.1", c.body);
    // ".status" gets 503 and ".stall" gets an empty file; the 503 is reported before the "{}" body
    // is looked at.
    if (!c.control.empty()) server_.put("/update/linux-x86_64/1.4.1" + c.control, c.control == ".status" ? "503" : "");
    auto result = call("check");
    EXPECT_FALSE(result.ok) << c.body;
    EXPECT_EQ(result.value, c.error) << c.body;
  }
  // An id that was never handed out.
  auto unknown = call("download", {{"rid", 99}});
  EXPECT_EQ(unknown.value, "no update has the id 99");
}

TEST_F(UpdaterPlugin, AReplayedOlderPackageInstallsNothingAndLaterUpdatesStillInstall) {
  // Wall-clock seconds, so trusted-comment timestamps can be set a day before or a little after
  // the test.
  const std::int64_t now = std::time(nullptr);
  start();
  // Signed a day in the past; its bytes are kept because the next publish overwrites the archive.
  const std::string old_signature = publish_package({{"program", EntryKind::File, "older"}}, false,
                                                    "timestamp:" + std::to_string(now - 86400) + "\tfile:package.tar.gz");
  const std::string old_package = sys::testing::read_file(server_.root() / "pkg.tar.gz");
  offer(offer_new_program());  // minisign's own comment
  // This first install is what later refusals compare signing times against.
  ASSERT_TRUE(call("download_and_install", {{"rid", checked_rid()}}).ok);
  const fs::path installed = current_dir();
  ASSERT_EQ(sys::testing::read_file(installed / "program"), "new");

  struct Case {
    const char* name;
    std::function<Json()> offered;
    std::string error;
  } refused[] = {
      {"older package offered as 9.0.0",
       [&] {
         // Puts the old archive back so it matches old_signature; the higher offered version alone
         // does not get it installed.
         sys::testing::write_file(server_.root() / "pkg.tar.gz", old_package);
         return flat("9.0.0", old_signature);
       },
       "the update was signed before the one installed"},
      {"signed version differs",
       [&] {
         // The trusted comment names 1.8.0 while the manifest offers 1.7.0.
         return flat("1.7.0", publish_package({{"program", EntryKind::File, "x"}}, false,
                                              "timestamp:" + std::to_string(now + 10) + "\tversion:1.8.0"));
       },
       "the signature is for version 1.8.0, not for the offered version 1.7.0"},
  };
  for (const auto& c : refused) {
    offer(c.offered());
    auto result = call("download_and_install", {{"rid", checked_rid()}});
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.value, c.error) << c.name;
    // Refused updates leave current on the first installed folder.
    EXPECT_EQ(current_dir(), installed) << c.name;
  }

  // Restarted into 1.5.0, the next real update installs.
  running_dir_ = installed;
  // Restarts as 1.5.0 from the installed folder, so check asks the server for the 1.5.0 path.
  start("/update/{{target}}-{{arch}}/{{current_version}}", "1.5.0");
  // Signed 20 seconds after now, later than any signature so far.
  offer(flat("1.7.0", publish_package({{"program", EntryKind::File, "1.7.0"}}, false,
                                      "timestamp:" + std::to_string(now + 20) + "\tversion:1.7.0")),
        "1.5.0");
  auto later = call("download_and_install", {{"rid", checked_rid()}});
  ASSERT_TRUE(later.ok) << later.value;
  EXPECT_EQ(sys::testing::read_file(current_dir() / "program"), "1.7.0");

  // The start after that runs 1.7.0 and still knows what it was signed after.
  running_dir_ = current_dir();
  // A second restart: the replayed day-old package is still refused, so the signing time of what
  // is installed survives restarts.
  start("/update/{{target}}-{{arch}}/{{current_version}}", "1.7.0");
  sys::testing::write_file(server_.root() / "pkg.tar.gz", old_package);
  offer(flat("9.0.0", old_signature), "1.7.0");
  auto replay = call("download_and_install", {{"rid", checked_rid()}});
  EXPECT_EQ(replay.value, "the update was signed before the one installed");
  EXPECT_EQ(sys::testing::read_file(current_dir() / "program"), "1.7.0");
}

TEST_F(UpdaterPlugin, ThePackageWaitsInAPrivateFolderAndGoesWhenTheInstallFails) {
  start();
  offer(offer_new_program());
  const auto rid = checked_rid();
  ASSERT_TRUE(call("download", {{"rid", rid}}).ok);
  const auto folders = sys::testing::names_in(updater_dir());
  // Exactly one download folder exists after download.
  ASSERT_THAT(folders, ::testing::ElementsAre(::testing::StartsWith(".download-")));
  struct stat folder {}, file {};
  ASSERT_EQ(stat((updater_dir() / folders[0]).c_str(), &folder), 0);
  ASSERT_EQ(stat((updater_dir() / folders[0] / "package.tar.gz").c_str(), &file), 0);
  // The folder is owner-only 0700, the file 0600, both owned by the test user.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_uid, getuid());

  // Without current the install cannot switch, so it fails after the download was made.
  fs::remove(install_.path() / "current");  // the install will fail
  EXPECT_FALSE(call("install", {{"rid", rid}}).ok);
  // The failed install removed its download folder, so the rid counts as not downloaded again.
  EXPECT_THAT(sys::testing::names_in(updater_dir()), ::testing::Not(::testing::Contains(::testing::StartsWith(".download-"))));
  EXPECT_EQ(call("install", {{"rid", rid}}).value, "this update has not been downloaded yet");
}

TEST_F(UpdaterPlugin, WhatAKilledUpdateLeftIsRemovedAtTheNextStart) {
  // Leftovers named like a download folder and a staging folder, as an interrupted update would
  // leave them.
  sys::testing::write_file(updater_dir() / ".download-dead01/package.tar.gz", "partial");
  sys::testing::write_file(install_.path() / ".staging-dead01/program", "half");
  start();
  EXPECT_FALSE(fs::exists(updater_dir() / ".download-dead01"));
  EXPECT_FALSE(fs::exists(install_.path() / ".staging-dead01"));
  // The cleanup leaves what current names untouched.
  EXPECT_EQ(sys::testing::read_file(current_dir() / "program"), "old");
}

TEST_F(UpdaterPlugin, AnInstallationWithoutTheCurrentLinkIsLeftAlone) {
  fs::remove(install_.path() / "current");
  start();
  offer(offer_new_program());
  auto result = call("download_and_install", {{"rid", checked_rid()}});
  EXPECT_FALSE(result.ok);
  // The error names the path of the missing link.
  EXPECT_EQ(result.value, "this installation cannot be updated in place: " + (install_.path() / "current").string() +
                              " is not a link to the running program's folder");
  // Only app-1 remains, so nothing was staged.
  EXPECT_THAT(std::vector(fs::directory_iterator(install_.path()), fs::directory_iterator()), ::testing::SizeIs(1));
}

}  // namespace
}  // namespace webview
