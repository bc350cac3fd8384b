/*
 * A Resolver delivers one reply per command to its sink. Copies share one State: the first
 * resolve, reject or reply sends, and later calls return false. When every copy is dropped
 * unanswered, the State's destructor rejects in the command's name. The remaining functions build
 * the error texts commands report.
 */
#include "webview/invoke.hpp"

#include <mutex>

namespace webview {

struct Resolver::State {
  std::string command;
  std::mutex mutex;
  Sink sink;
  bool answered = false;

  // The sink is moved out under the lock and called after release, so a sink that blocks or calls
  // back into the resolver never holds the mutex; setting answered first makes any racing caller
  // return false.
  bool send(bool ok, Json value) {
    Sink taken;
    {
      std::lock_guard lock(mutex);
      if (answered) return false;
      answered = true;
      taken = std::move(sink);
    }
    if (taken) taken(ok, std::move(value));
    return true;
  }

  ~State() {
    // The last copy is gone without a reply: never leave the page waiting.
    if (!answered) send(false, Json("Command " + command + " stopped without a reply"));
  }
};

Resolver::Resolver(std::string command, Sink sink) : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->sink = std::move(sink);
}

bool Resolver::resolve(Json value) const { return state_->send(true, std::move(value)); }

bool Resolver::reject(std::string error) const { return state_->send(false, Json(std::move(error))); }

bool Resolver::reply(std::expected<Json, std::string> result) const {
  if (result) return resolve(std::move(*result));
  return reject(std::move(result.error()));
}

bool Resolver::answered() const {
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

std::string missing_argument_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " is missing its argument `" + std::string(key) + "`";
}

std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view expected) {
  return "command " + std::string(command) + " received an invalid argument `" + std::string(key) +
         "`: expected " + std::string(expected);
}

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace webview
