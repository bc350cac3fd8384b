#pragma once
#include <expected>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tessavondri {

// A built-in value that does not parse is a fault of this build: it ends the
// building of the context as a panic.
template <class T>
T built_in(std::expected<T, std::string> parsed, std::string_view what) {
  if (!parsed) throw std::logic_error("built-in " + std::string(what) + " does not parse: " + parsed.error());
  return std::move(*parsed);
}

}  // namespace tessavondri
