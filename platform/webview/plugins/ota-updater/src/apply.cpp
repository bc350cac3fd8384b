/*
 * Asks the update server for a newer web bundle and installs it. check reads the settings, takes
 * the version in use (the installed bundle's, else the native version), fetches the manifest and
 * keeps it only when it offers a greater version. check_offer reports that result. apply_offer
 * stages a release, downloads the archive, verifies its minisign signature and the signature's
 * trusted comment, then unpacks it. Only then does it take State::applying, check again against
 * whatever bundle is now in use, commit, switch the State's bundle and prune the store.
 */
#include "apply.hpp"

#include "addresses.hpp"
#include "manifest.hpp"
#include "minisign/minisign.hpp"
#include "update_kit/release_store.hpp"
#include "update_kit/replay.hpp"
#include "update_kit/unpack.hpp"

namespace webview::plugins::ota_updater {
namespace {

// 1 << 20 is 1048576 bytes, the most a manifest answer may hold.
constexpr std::uint64_t kMaxManifestBytes = 1 << 20;

struct Checked {
  Settings settings;
  std::optional<std::string> channel;
  std::optional<Manifest> newer;
  SemVer current;
};

std::expected<Checked, std::string> check(State& state) {
  auto settings = read_settings(state.settings);
  if (!settings) return std::unexpected(settings.error());
  const auto bundle = state.bundle();
  Checked checked{std::move(*settings), state.channel(), std::nullopt,
                  bundle ? bundle->version : state.native_version()};
  const std::string url = check_address(checked.settings, checked.current.to_string(), checked.channel,
                                        state.options.fetch.allow_http);
  auto answer = update_kit::fetch(url, state.options.fetch, kMaxManifestBytes);
  if (!answer) return std::unexpected(answer.error());
  auto manifest = read_manifest(*answer);
  if (!manifest) return std::unexpected(manifest.error());
  // A 204 answer yields no manifest; an equal or older version also leaves newer empty, so only a
  // strictly greater version is offered.
  if (*manifest && checked.current < (*manifest)->version) checked.newer = std::move(**manifest);
  return checked;
}

}  // namespace

std::expected<Offer, std::string> check_offer(State& state) {
  auto checked = check(state);
  if (!checked) return std::unexpected(checked.error());
  return Offer{checked->newer ? std::optional(checked->newer->version) : std::nullopt, checked->current};
}

std::expected<std::optional<SemVer>, std::string> apply_offer(State& state) {
  auto checked = check(state);
  if (!checked) return std::unexpected(checked.error());
  if (!checked->newer) return std::nullopt;
  const Manifest& manifest = *checked->newer;
  // The key and signature are decoded before anything is downloaded, so a bad configuration or
  // manifest fails without fetching the bundle.
  if (!checked->settings.pubkey) return std::unexpected(std::string("plugins.ota-updater has no update public key"));
  auto key = minisign::PublicKey::from_base64(*checked->settings.pubkey);
  if (!key) return std::unexpected(key.error());
  auto signature = minisign::Signature::from_base64(manifest.signature);
  if (!signature) return std::unexpected(signature.error());
  // The root stays an error until the provider's prepare has run.
  auto root = state.root();
  if (!root) return std::unexpected(root.error());

  // Everything happens in a staging folder of this apply's own, which is
  // dropped on any failure; "current" moves only in the commit.
  const update_kit::ReleaseStore store(*root);
  auto staging = store.stage();
  if (!staging) return std::unexpected(staging.error());
  const auto archive = staging->path() / "bundle.tar.gz";
  const std::string url = download_address(checked->settings, checked->channel, state.options.fetch.allow_http);
  if (auto ok = update_kit::download(url, state.options.fetch, state.options.max_bundle_bytes, archive); !ok)
    return std::unexpected(ok.error());
  // The archive is verified before it is unpacked, so unverified bytes are never written out as
  // files.
  if (auto ok = minisign::verify_file(*key, *signature, archive); !ok) return std::unexpected(ok.error());
  if (auto ok = update_kit::check_not_replayed(signature->trusted_comment, manifest.version.to_string(),
                                               state.installed_signed_at());
      !ok)
    return std::unexpected(ok.error());
  std::error_code ec;
  std::filesystem::create_directory(staging->path() / "files", ec);
  if (auto ok = update_kit::unpack_tar_gz(archive, staging->path() / "files", state.options.unpack); !ok)
    return std::unexpected(ok.error());
  std::filesystem::remove(archive, ec);

  // A download never holds this lock, so a stuck one blocks nobody; what
  // was checked against the bundle in use is checked again now that another
  // apply may have switched it.
  std::lock_guard lock(state.applying);
  const auto in_use = state.bundle();
  // If another apply already made this version or a newer one current, this one returns nothing,
  // just as when no update is offered.
  if (!((in_use ? in_use->version : state.native_version()) < manifest.version)) return std::nullopt;
  // Checked again under the lock because the installed signing time may have changed since the
  // first check; its result is the time stored in the record.
  auto signed_at = update_kit::check_not_replayed(signature->trusted_comment, manifest.version.to_string(),
                                                  state.installed_signed_at());
  if (!signed_at) return std::unexpected(signed_at.error());
  // Recording the native version lets open_bundle at later starts refuse this release once the
  // program itself has a different version.
  if (auto ok = write_release_record(staging->path(), {manifest.version, state.native_version(), *signed_at}); !ok)
    return std::unexpected(ok.error());
  auto release = store.commit(std::move(*staging));
  if (!release) return std::unexpected(release.error());
  auto bundle = open_bundle(*release, state.native_version());
  if (!bundle) return std::unexpected(bundle.error());
  state.set_bundle(std::move(*bundle));
  store.prune();
  return manifest.version;
}

}  // namespace webview::plugins::ota_updater
