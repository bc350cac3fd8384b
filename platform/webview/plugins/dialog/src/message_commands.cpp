// message answers null; ask and confirm answer whether the user agreed.
#include "arguments.hpp"
#include "commands.hpp"
#include "webview/dialog.hpp"

namespace webview::plugins::dialog {
namespace {

using Options = std::expected<MessageDialogOptions, std::string>;

std::expected<MessageKind, std::string> read_kind(const Invocation& inv) {
  auto kind = inv.optional_arg<std::string>("kind");
  if (!kind) return std::unexpected(kind.error());
  if (!*kind || **kind == "info") return MessageKind::Info;
  if (**kind == "warning") return MessageKind::Warning;
  if (**kind == "error") return MessageKind::Error;
  return std::unexpected(invalid_argument_text(inv.command, "kind", R"("info", "warning" or "error")"));
}

// What all three share: the text, the title, the kind and the calling window
// as owner.
Options read_common(const Invocation& inv) {
  auto message = inv.arg<std::string>("message");
  if (!message) return std::unexpected(message.error());
  if (auto shown = check_shown(inv, "message", *message); !shown) return std::unexpected(shown.error());
  auto title = optional_shown(inv, "title");
  if (!title) return std::unexpected(title.error());
  auto kind = read_kind(inv);
  if (!kind) return std::unexpected(kind.error());
  MessageDialogOptions options;
  options.message = std::move(*message);
  options.title = std::move(*title);
  options.kind = *kind;
  options.parent = inv.window_label;
  return options;
}

// Two labels for the two buttons; `plain` when neither is given.
Options with_labels(const Invocation& inv, Options options, std::string_view ok_key, std::string_view cancel_key,
                    MessageButtons plain) {
  if (!options) return options;
  auto ok = optional_shown(inv, ok_key);
  if (!ok) return std::unexpected(ok.error());
  auto cancel = optional_shown(inv, cancel_key);
  if (!cancel) return std::unexpected(cancel.error());
  options->buttons = (*ok || *cancel) ? MessageButtons::OkCancelCustom : plain;
  options->ok_label = std::move(*ok);
  options->cancel_label = std::move(*cancel);
  return options;
}

Options build_message(const Invocation& inv) {
  auto options = read_common(inv);
  if (!options) return options;
  auto ok = optional_shown(inv, "okLabel");
  if (!ok) return std::unexpected(ok.error());
  options->buttons = *ok ? MessageButtons::OkCustom : MessageButtons::Ok;
  options->ok_label = std::move(*ok);
  return options;
}

Options build_ask(const Invocation& inv) {
  auto options = with_labels(inv, read_common(inv), "yesLabel", "noLabel", MessageButtons::YesNo);
  // A yes/no question keeps "Yes" and "No" on the button the page left unnamed.
  if (options && options->buttons == MessageButtons::OkCancelCustom) {
    if (!options->ok_label) options->ok_label = "Yes";
    if (!options->cancel_label) options->cancel_label = "No";
  }
  return options;
}

Options build_confirm(const Invocation& inv) {
  return with_labels(inv, read_common(inv), "okLabel", "cancelLabel", MessageButtons::OkCancel);
}

Json answer_nothing(MessageAnswer) { return nullptr; }

Json answer_agreed(MessageAnswer answer) { return answer == MessageAnswer::Ok || answer == MessageAnswer::Yes; }

// The backend answers later on the main thread; the handler returns at once,
// so the loop (and the bridge) never waits inside a call.
CommandHandler message_command(Options (*build)(const Invocation&), Json (*reply)(MessageAnswer)) {
  return [build, reply](Invocation inv) {
    auto options = build(inv);
    if (!options) {
      inv.resolver.reject(options.error());
      return;
    }
    inv.app.show_message(std::move(*options),
                         [resolver = inv.resolver, reply](MessageAnswer a) { resolver.resolve(reply(a)); });
  };
}

}  // namespace

void add_message_commands(Plugin& plugin) {
  plugin.commands.emplace("message", message_command(build_message, answer_nothing));
  plugin.commands.emplace("ask", message_command(build_ask, answer_agreed));
  plugin.commands.emplace("confirm", message_command(build_confirm, answer_agreed));
}

}  // namespace webview::plugins::dialog
