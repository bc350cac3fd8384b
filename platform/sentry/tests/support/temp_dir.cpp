/*
 * Creates a uniquely named folder under the system temporary folder and removes it recursively on
 * destruction, ignoring any removal error so the destructor never throws.
 */
#include "temp_dir.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace sentry::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sentry-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace sentry::testing
