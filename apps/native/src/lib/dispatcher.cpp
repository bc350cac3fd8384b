/*
 * Routes the program's own commands by exact name through a fixed table. A synchronous handler
 * answers through the resolver at once on the calling thread; an asynchronous one is moved,
 * together with the invocation, onto a runtime task.
 */
#include "dispatcher.hpp"

#include <array>
#include <string_view>
#include <variant>

#include "passkey/commands.hpp"
#include "save_text_file.hpp"
#include "webview/runtime.hpp"

namespace tessavondri {
namespace {

using Synchronous = webview::Json (*)();
using Asynchronous = void (*)(webview::Invocation);

struct Command {
  std::string_view name;
  std::variant<Synchronous, Asynchronous> run;
};

// The search is linear, so a duplicate name only ever reaches its first entry. Adding a command
// also means raising the array size.
const std::array<Command, 6> kCommands{{
    {"save_text_file", Asynchronous{save_text_file}},
    {"share_available", Synchronous{share_available}},
    {"windows_passkey_register", Asynchronous{passkey::windows_passkey_register}},
    {"is_external_hosting_enabled", Synchronous{is_external_hosting_enabled}},
    {"windows_passkey_capabilities", Synchronous{passkey::windows_passkey_capabilities}},
    {"windows_passkey_authenticate", Asynchronous{passkey::windows_passkey_authenticate}},
}};

}  // namespace

webview::Json share_available() { return true; }

webview::Json is_external_hosting_enabled() { return true; }

bool dispatch_command(webview::Invocation& invocation) {
  for (const Command& command : kCommands) {
    if (command.name != invocation.command) continue;
    // On the asynchronous branch the invocation is moved into the task, so the caller must not use
    // it after true is returned.
    if (auto* run = std::get_if<Synchronous>(&command.run)) {
      invocation.resolver.resolve((*run)());
    } else {
      // Detached: the task answers through the resolver when its command ends.
      webview::rt::Runtime::shared().spawn(
          [run = std::get<Asynchronous>(command.run), inv = std::move(invocation)]() mutable { run(std::move(inv)); });
    }
    return true;
  }
  return false;
}

}  // namespace tessavondri
