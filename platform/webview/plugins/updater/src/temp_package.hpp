#pragma once
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace webview::plugins::updater {

// A downloaded package in a temporary folder of its own, removed with it.
class TempPackage {
 public:
  static std::expected<std::unique_ptr<TempPackage>, std::string> create(std::string_view file_name);
  ~TempPackage();
  TempPackage(const TempPackage&) = delete;
  TempPackage& operator=(const TempPackage&) = delete;
  std::filesystem::path file() const { return dir_ / name_; }

 private:
  TempPackage(std::filesystem::path dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}
  std::filesystem::path dir_;
  std::string name_;
};

}  // namespace webview::plugins::updater
