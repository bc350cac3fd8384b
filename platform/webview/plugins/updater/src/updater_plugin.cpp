/*
 * Builds the "updater" plug-in, whose page commands check for, download and install signed
 * updates. check asks the configured endpoints in turn and stores a newer Release in the shared
 * State under an id. download, install and download_and_install take that id, hold its Pending
 * exclusively and work on the blocking pool, replying on the main thread. A download is kept only
 * after its minisign signature verifies and its signing time passes the replay check against the
 * installed record; install repeats that check, writes the record, then hands the package to the
 * platform installer. Setup clears what a killed process left.
 */
#include "webview/plugins/updater.hpp"
#include "webview/manifests.hpp"

#include "endpoint.hpp"
#include "installed_record.hpp"
#include "installer.hpp"
#include "page_events.hpp"
#include "minisign/minisign.hpp"
#include "state.hpp"
#include "system/process.hpp"
#include "update_kit/replay.hpp"
#include "update_kit/work_folder.hpp"
#include "webview/config.hpp"
#include "webview/context.hpp"
#include "webview/invoke.hpp"
#include "webview/runtime.hpp"

namespace webview::plugins {
namespace {

using updater::Pending;
using updater::State;
using Result = std::expected<Json, std::string>;

// This 1 MiB cap applies to an endpoint's JSON answer; package downloads use max_package_bytes
// instead.
constexpr std::uint64_t kMaxAnswerBytes = 1 << 20;

const Json& settings(const AppHandle& app) {
  // A shared empty object stands in for a missing or non-object `plugins.updater`, so callers can
  // search it without checking first.
  static const Json kNone = Json::object();
  const Json* found = app.config().plugins.lookup("updater");
  return found && found->is_object() ? *found : kNone;
}

std::expected<std::vector<std::string>, std::string> configured_endpoints(const AppHandle& app) {
  std::vector<std::string> endpoints;
  auto it = settings(app).find("endpoints");
  // Non-string entries are skipped; an absent, non-array or all-invalid list ends up empty and is
  // an error.
  if (it != settings(app).end() && it->is_array())
    for (const Json& e : *it)
      if (e.is_string()) endpoints.push_back(e.get<std::string>());
  if (endpoints.empty()) return std::unexpected(std::string("plugins.updater has no update endpoint"));
  return endpoints;
}

std::expected<minisign::PublicKey, std::string> configured_key(const AppHandle& app) {
  auto it = settings(app).find("pubkey");
  if (it == settings(app).end() || !it->is_string())
    return std::unexpected(std::string("plugins.updater has no update public key"));
  return minisign::PublicKey::from_base64(it->get<std::string>());
}

// The updater's own folder under the app's local data: downloads and the
// record of what was installed.
std::expected<std::filesystem::path, std::string> updater_folder(const AppHandle& app) {
  auto local = app.app_local_data_dir();
  if (!local) return std::unexpected("the app's local data folder is unknown: " + local.error());
  return *local / "updater";
}

// The signing time to remember for `pending`, when its signature does not
// replay an older package than the one installed.
std::expected<std::optional<std::int64_t>, std::string> checked_signing_time(const AppHandle& app,
                                                                            const std::filesystem::path& folder,
                                                                            const Pending& pending) {
  // The record is read afresh on each call and compared with the running version, so an install
  // made since the download is taken into account.
  return update_kit::check_not_replayed(pending.trusted_comment, pending.release.version.to_string(),
                                        updater::replay_bound(updater::read_installed(folder),
                                                              app.package_info().version));
}

Result check(State& state, const Invocation& inv) {
  auto endpoints = configured_endpoints(inv.app);
  if (!endpoints) return std::unexpected(endpoints.error());
  const SemVer& current = inv.app.package_info().version;
  // For example, "linux-x86_64": the key looked up in the answer's platforms.
  const std::string platform = std::string(updater::target_os()) + "-" + std::string(updater::target_arch());
  std::string last_error;
  // Each endpoint in turn until one answers.
  for (const std::string& endpoint : *endpoints) {
    const std::string url =
        updater::expand_endpoint(endpoint, updater::target_os(), updater::target_arch(), current.to_string());
    // A failed fetch or an unreadable answer only moves on to the next endpoint; if all of them
    // fail, the page sees the last error.
    auto answer = update_kit::fetch(url, state.options.fetch, kMaxAnswerBytes);
    if (!answer) {
      last_error = answer.error();
      continue;
    }
    auto release = updater::read_release(*answer, platform, current);
    if (!release) {
      last_error = release.error();
      continue;
    }
    // An endpoint that answers with no newer version ends the search: the remaining endpoints are
    // not asked, and the page gets null.
    if (!*release) return Json(nullptr);
    Json update{{"version", (*release)->version.to_string()},
                {"currentVersion", current.to_string()},
                {"body", (*release)->notes ? Json(*(*release)->notes) : Json()},
                {"date", (*release)->pub_date ? Json(*(*release)->pub_date) : Json()}};
    // The release stays on the native side; the page gets only its rid, which names it in later
    // calls.
    update["rid"] = state.add(std::move(**release));
    return update;
  }
  return std::unexpected(last_error);
}

// The update named by the call's `rid`, held for this call alone.
struct Held {
  std::int64_t rid = 0;
  std::shared_ptr<Pending> pending;
  // lock is declared after pending, so it is destroyed first and the busy mutex is released while
  // its Pending is still alive.
  std::unique_lock<std::mutex> lock;
};

std::expected<Held, std::string> hold(State& state, const Invocation& inv) {
  auto rid = inv.arg<std::int64_t>("rid");
  if (!rid) return std::unexpected(rid.error());
  Held held{*rid, state.find(*rid), {}};
  if (!held.pending) return std::unexpected("no update has the id " + std::to_string(*rid));
  // try_to_lock fails at once instead of waiting, so a second call for the same rid is refused
  // while another runs.
  held.lock = std::unique_lock(held.pending->busy, std::try_to_lock);
  if (!held.lock) return std::unexpected(std::string("this update is already being downloaded or installed"));
  return held;
}

std::expected<void, std::string> download(State& state, const Invocation& inv, Pending& pending) {
  auto key = configured_key(inv.app);
  if (!key) return std::unexpected(key.error());
  // onEvent is optional; without it the channel is empty and PageEvents sends nothing.
  auto channel = inv.optional_arg<std::int64_t>("onEvent");
  if (!channel) return std::unexpected(channel.error());
  auto signature = minisign::Signature::from_base64(pending.release.signature);
  if (!signature) return std::unexpected(signature.error());

  auto folder = updater_folder(inv.app);
  if (!folder) return std::unexpected(folder.error());
  auto package = updater::TempPackage::create(*folder, updater::package_file_name());
  if (!package) return std::unexpected(package.error());
  const updater::PageEvents events(inv.app, inv.page(), *channel);
  auto fetched = update_kit::download(pending.release.url, state.options.fetch, state.options.max_package_bytes,
                                      (*package)->file(),
                                      {[&](auto length) { events.started(length); },
                                       [&](std::size_t chunk) { events.progress(chunk); }});
  if (!fetched) return std::unexpected(fetched.error());
  events.finished();
  // Verification runs on the whole file after the download. On any failure from here on, the
  // TempPackage goes out of scope and is removed with its folder, and pending.package keeps what
  // it held before.
  if (auto ok = minisign::verify_file(*key, *signature, (*package)->file()); !ok) return std::unexpected(ok.error());
  // This is set before the replay check, which reads it from pending.
  pending.trusted_comment = signature->trusted_comment;
  if (auto ok = checked_signing_time(inv.app, *folder, pending); !ok) return std::unexpected(ok.error());
  // The package is stored only now, so the check of pending.package in install means the file was
  // verified and passed the replay check.
  pending.package = std::move(*package);
  return {};
}

Result install(State& state, const Invocation& inv, const Held& held) {
  Pending& pending = *held.pending;
  if (!pending.package) return std::unexpected(std::string("this update has not been downloaded yet"));
  // This serializes installs across all rids, whereas busy only serializes calls on one rid.
  std::lock_guard installing(state.installing);
  // A failed install leaves no package behind; trying again downloads anew.
  auto failed = [&](std::string error) -> Result {
    // Dropping the package means a new download and verification must come before another install.
    pending.package.reset();
    return std::unexpected(std::move(error));
  };
  auto folder = updater_folder(inv.app);
  if (!folder) return failed(folder.error());
  // Checked again: another update may have been installed since.
  auto signed_at = checked_signing_time(inv.app, *folder, pending);
  if (!signed_at) return failed(signed_at.error());
  // Recorded first: an installer that fails after it was started still
  // raises the bar for older packages, and may be offered again.
  if (auto ok = updater::write_installed(*folder, {pending.release.version, *signed_at}); !ok)
    return failed(ok.error());
  auto after = updater::install_package(pending.package->file(), state.options.program_dir, state.options.unpack);
  if (!after) return failed(after.error());
  // After success the id is forgotten, so later calls with this rid report it as unknown.
  state.erase(held.rid);
  // On Windows the app exits here so that the started installer can replace it.
  if (*after == updater::AfterInstall::ExitApp) inv.app.exit(0);
  return Json(nullptr);
}

// Runs `work` on the blocking pool; the reply follows every page event the
// work queued on the main thread.
template <class Work>
void off_main(Invocation inv, Work work) {
  // The task takes inv and runs detached, so off_main returns to the command handler at once.
  rt::Runtime::shared().spawn_blocking_detached([inv = std::move(inv), work = std::move(work)]() mutable {
    Result result = work(inv);
    inv.app.post_to_main([resolver = inv.resolver, result = std::move(result)] { resolver.reply(result); });
  });
}

}  // namespace

Plugin updater_plugin(UpdaterOptions options) {
  // The folder is resolved once, when the plug-in is built, so every install uses the same one.
  if (options.program_dir.empty()) options.program_dir = sys::current_executable().parent_path();
  auto state = std::make_shared<State>(std::move(options));
  Plugin plugin;
  plugin.name = "updater";
  plugin.manifest = &manifests::updater_manifest();
  plugin.setup = [state](AppHandle app) -> std::expected<void, std::string> {
    // Leftover download folders are found by TempPackage's prefix; an unknown local data folder
    // just skips this step, and setup itself reports no failure.
    if (auto folder = updater_folder(app)) update_kit::remove_abandoned(*folder, updater::TempPackage::kFolderPrefix);
    updater::remove_abandoned_install(state->options.program_dir);
    return {};
  };
  plugin.commands["check"] = [state](Invocation inv) {
    off_main(std::move(inv), [state](const Invocation& i) { return check(*state, i); });
  };
  plugin.commands["download"] = [state](Invocation inv) {
    off_main(std::move(inv), [state](const Invocation& i) -> Result {
      auto held = hold(*state, i);
      if (!held) return std::unexpected(held.error());
      if (auto ok = download(*state, i, *held->pending); !ok) return std::unexpected(ok.error());
      return Json(nullptr);
    });
  };
  plugin.commands["install"] = [state](Invocation inv) {
    off_main(std::move(inv), [state](const Invocation& i) -> Result {
      auto held = hold(*state, i);
      if (!held) return std::unexpected(held.error());
      return install(*state, i, *held);
    });
  };
  // Both steps run under one hold, so no other call on this rid can come between the download and
  // the install.
  plugin.commands["download_and_install"] = [state](Invocation inv) {
    off_main(std::move(inv), [state](const Invocation& i) -> Result {
      auto held = hold(*state, i);
      if (!held) return std::unexpected(held.error());
      if (auto ok = download(*state, i, *held->pending); !ok) return std::unexpected(ok.error());
      return install(*state, i, *held);
    });
  };
  return plugin;
}

}  // namespace webview::plugins
