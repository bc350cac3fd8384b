/*
 * Sets or unsets each named variable on construction, saving its earlier value, and the destructor
 * puts every saved value back.
 */
#pragma once
// Environment variables changed for one test and put back afterwards.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace sentry::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const std::string, std::optional<std::string>>> changes) {
    for (const auto& [name, value] : changes) {
      const char* old = std::getenv(name.c_str());
      // An unset variable is saved as nullopt so the destructor unsets it again rather than
      // setting it empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) set(name, value);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    // nullopt means unset; setenv overwrites because its last argument is 1.
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace sentry::testing
