#pragma once
// A stand-in for webauthn.dll: each plug-in function may be missing or answer
// a scripted HRESULT; every load, call and unload is recorded.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "legacy_cleanup_passkey_plugin.hpp"

namespace tessavondri::testing {

struct FakeWebAuthn {
  bool loads = true;
  bool has_get_state = true;
  bool has_remove_all = true;
  bool has_remove = true;
  HResult get_state = 0;
  HResult remove_all = 0;
  HResult remove = 0;

  std::vector<std::string> requested;
  std::vector<std::string> calls;
  std::vector<std::array<unsigned char, 16>> class_ids;
  int loaded = 0;
  int freed = 0;

  sys::SystemLibraryLoader loader() {
    return [this](std::string_view name) -> std::expected<std::unique_ptr<sys::SystemLibrary>, std::string> {
      requested.emplace_back(name);
      if (!loads) return std::unexpected(std::string("not there"));
      ++loaded;
      active() = this;
      return std::make_unique<Library>(*this);
    };
  }

 private:
  struct Library final : sys::SystemLibrary {
    explicit Library(FakeWebAuthn& fake) : fake(fake) {}
    ~Library() override { ++fake.freed; }
    void* find_symbol(const char* name) const override {
      const std::string_view wanted = name;
      if (wanted == kGetAuthenticatorState && fake.has_get_state) return reinterpret_cast<void*>(&get_state_call);
      if (wanted == kRemoveAllCredentials && fake.has_remove_all) return reinterpret_cast<void*>(&remove_all_call);
      if (wanted == kRemoveAuthenticator && fake.has_remove) return reinterpret_cast<void*>(&remove_call);
      return nullptr;
    }
    FakeWebAuthn& fake;
  };

  static FakeWebAuthn*& active() {
    static FakeWebAuthn* fake = nullptr;
    return fake;
  }

  static HResult record(const char* name, const Guid* class_id, HResult result) {
    std::array<unsigned char, 16> bytes{};
    std::memcpy(bytes.data(), class_id, bytes.size());
    active()->calls.emplace_back(name);
    active()->class_ids.push_back(bytes);
    return result;
  }
  static HResult get_state_call(const Guid* class_id, std::int32_t* state) {
    *state = 1;
    return record(kGetAuthenticatorState, class_id, active()->get_state);
  }
  static HResult remove_all_call(const Guid* class_id) {
    return record(kRemoveAllCredentials, class_id, active()->remove_all);
  }
  static HResult remove_call(const Guid* class_id) { return record(kRemoveAuthenticator, class_id, active()->remove); }
};

}  // namespace tessavondri::testing
