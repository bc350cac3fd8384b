/*
 * Points XDG_DATA_HOME at a data subfolder of a new temporary folder for the object's lifetime.
 * The earlier value is kept so the destructor can put it back, or unset the variable if there was
 * none.
 */
#pragma once
// A fresh folder as the user's data home (XDG_DATA_HOME) for one test.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "system/testing/temp_dir.hpp"

namespace tessavondri::testing {


class TemporaryHome {
 public:
  TemporaryHome() : folder_("setup-home") {
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
    setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  }
  ~TemporaryHome() {
    if (saved_) setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& root() const { return folder_.path(); }
  // The data folder is only named here; this class does not create it.
  std::filesystem::path data_home() const { return root() / "data"; }

 private:
  sys::testing::TempDir folder_;
  std::optional<std::string> saved_;
};

}  // namespace tessavondri::testing
