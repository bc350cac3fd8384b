/*
 * Builds the "opener" plug-in, whose three commands check their arguments on the invoking thread.
 * Each then hands the desktop work to a detached blocking task that answers through the
 * invocation's resolver. open_url and open_path reject any target their scopes do not admit.
 * reveal_item_in_dir only checks that the path is absolute and, on the worker, that it exists.
 * Every command closure shares one launcher, and each task copies the pointer, so the launcher
 * outlives the call that started it.
 */
#include <system_error>

#include "webview/invoke.hpp"
#include "webview/manifests.hpp"
#include "webview/plugins/opener.hpp"
#include "webview/runtime.hpp"

namespace webview::plugins {

extern const std::string_view opener_page_script;

namespace {

using Reply = std::expected<Json, std::string>;

// Success answers JSON null. Failure passes the launcher's text through unchanged.
Reply done(std::expected<void, std::string> outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return Json();
}

// The argument `name`, unless the page also names a program to open it with.
std::expected<std::string, std::string> target_argument(const Invocation& inv, std::string_view name,
                                                        std::string_view what) {
  // A missing or wrongly typed argument returns the invocation's own error text, such as "is
  // missing its argument `url`".
  auto target = inv.arg<std::string>(name);
  if (!target) return target;
  // A `with` of the wrong shape fails here. A null `with`, like a missing one, leaves *with empty
  // and lets the target through.
  auto with = inv.optional_arg<Json>("with");
  if (!with) return std::unexpected(with.error());
  if (*with) return std::unexpected("opening " + std::string(what) + " with a chosen program is not supported");
  return target;
}

void open_url(const std::shared_ptr<Launcher>& launcher, Invocation inv) {
  auto url = target_argument(inv, "url", "an address");
  // Rejecting here answers on the invoking thread, and nothing reaches the launcher.
  if (!url) return void(inv.resolver.reject(url.error()));
  // The address is matched against the grant's scopes with url_scope_admits. Per the tests, a deny
  // pattern beats an allow pattern, and matching is case-sensitive.
  if (!acl::scopes_admit(inv.scopes, *url, acl::url_scope_admits))
    return void(inv.resolver.reject("Not allowed to open url " + *url));
  // The resolver is copied into the task so the reply can be sent after this function returns. The
  // launcher therefore runs off the main thread.
  rt::Runtime::shared().spawn_blocking_detached(
      [launcher, url = std::move(*url), resolver = inv.resolver] { resolver.reply(done(launcher->open_uri(url))); });
}

// Paths are matched as written once "." and ".." are resolved, so no ".."
// climbs out of an admitted folder.
void open_path(const std::shared_ptr<Launcher>& launcher, Invocation inv) {
  auto path = target_argument(inv, "path", "a path");
  if (!path) return void(inv.resolver.reject(path.error()));
  std::filesystem::path item(*path);
  // Relative paths are refused before normalising, so scope matching only ever sees absolute
  // paths.
  if (!item.is_absolute()) return void(inv.resolver.reject("path is not absolute: " + *path));
  // "/srv/shared/a/../notes.txt" becomes "/srv/shared/notes.txt" and stays under the folder.
  // "/srv/shared/../secret" becomes "/secret" and no longer matches a pattern under /srv/shared.
  item = item.lexically_normal();
  // The rejection quotes the path as the page wrote it, not the normalised form.
  if (!acl::scopes_admit(inv.scopes, item.string(), acl::path_scope_admits))
    return void(inv.resolver.reject("Not allowed to open path " + *path));
  rt::Runtime::shared().spawn_blocking_detached(
      [launcher, item = std::move(item), resolver = inv.resolver] { resolver.reply(done(launcher->open_path(item))); });
}

// Falls back to opening the folder when no file manager answers on the bus.
Reply reveal(Launcher& launcher, const std::filesystem::path& item) {
  // The error_code overload keeps exists from throwing. Any error, such as a denied lookup, reads
  // as "does not exist".
  std::error_code error;
  if (!std::filesystem::exists(item, error)) return std::unexpected("path does not exist: " + item.string());
  // If show_item fails, its error text is dropped, and only a failure of the fallback is reported.
  if (launcher.show_item(item)) return Json();
  // Opens the containing folder, so "/a/b/file.txt" opens "/a/b".
  if (auto opened = launcher.open_path(item.parent_path()); !opened)
    return std::unexpected("could not reveal " + item.string() + ": " + opened.error());
  return Json();
}

void reveal_item_in_dir(const std::shared_ptr<Launcher>& launcher, Invocation inv) {
  auto path = inv.arg<std::string>("path");
  if (!path) return void(inv.resolver.reject(path.error()));
  std::filesystem::path item(*path);
  if (!item.is_absolute()) return void(inv.resolver.reject("path is not absolute: " + *path));
  rt::Runtime::shared().spawn_blocking_detached(
      [launcher, item = item.lexically_normal(), resolver = inv.resolver] { resolver.reply(reveal(*launcher, item)); });
}

}  // namespace

Plugin opener_plugin(std::shared_ptr<Launcher> launcher) {
  Plugin plugin;
  plugin.name = "opener";
  plugin.manifest = &manifests::opener_manifest();
  plugin.page_script = std::string(opener_page_script);
  // Each command captures its own copy of the launcher pointer.
  plugin.commands["open_url"] = [launcher](Invocation inv) { open_url(launcher, std::move(inv)); };
  plugin.commands["open_path"] = [launcher](Invocation inv) { open_path(launcher, std::move(inv)); };
  plugin.commands["reveal_item_in_dir"] = [launcher](Invocation inv) { reveal_item_in_dir(launcher, std::move(inv)); };
  return plugin;
}

}  // namespace webview::plugins
