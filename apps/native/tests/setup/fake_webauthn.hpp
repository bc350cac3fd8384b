/*
 * A scripted fake for the WebAuthn plug-in functions. Both `api()` and each successful load
 * through `loader()` point one process-wide `active()` pointer at the fake, and the static call
 * functions report to whatever it points at. So calls land on the fake most recently handed out,
 * which must still be alive when they arrive. Each call copies the 16 bytes behind the class
 * identifier, logs the function's name and returns that function's scripted result. `Library`
 * resolves symbols by exact name, subject to the `has_*` flags, and counts itself freed when
 * destroyed.
 */
#pragma once
// A stand-in for the WebAuthn API's plug-in functions, handed over as a table
// or as a webauthn.dll with only those functions: each may be missing or
// answer a scripted HRESULT; every call, load and unload is recorded.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "system/system_library.hpp"
#include "webauthn/api.hpp"

namespace tessavondri::testing {

inline constexpr const char* kGetAuthenticatorState = "WebAuthNPluginGetAuthenticatorState";
inline constexpr const char* kRemoveAllCredentials = "WebAuthNPluginAuthenticatorRemoveAllCredentials";
inline constexpr const char* kRemoveAuthenticator = "WebAuthNPluginRemoveAuthenticator";

struct FakeWebAuthn {
  bool present = true;  // false: a PC without the WebAuthn API
  bool has_get_state = true;
  bool has_remove_all = true;
  bool has_remove = true;
  webauthn::HRESULT get_state = 0;
  webauthn::HRESULT remove_all = 0;
  webauthn::HRESULT remove = 0;

  std::vector<std::string> calls;
  std::vector<std::array<unsigned char, 16>> class_ids;
  std::vector<std::string> requested;
  int loaded = 0;
  int freed = 0;
  // Counts calls made while `loaded == freed`. Through `api()` both counts stay 0, so there every
  // call would be counted.
  int calls_while_unloaded = 0;  // meaningful only through loader()

  // The table as the program would be handed it; the fake must outlive it.
  webauthn::Api api() {
    // The static call functions have no other way to reach this fake, so the table is valid only
    // while it stays the active one.
    active() = this;
    webauthn::Api table = webauthn::absent_api();
    if (!present) return table;
    if (has_get_state) table.WebAuthNPluginGetAuthenticatorState = get_state_call;
    if (has_remove_all) table.WebAuthNPluginAuthenticatorRemoveAllCredentials = remove_all_call;
    if (has_remove) table.WebAuthNPluginRemoveAuthenticator = remove_call;
    return table;
  }

  sys::SystemLibraryLoader loader() {
    // Captures `this`, so the fake must outlive the loader and every library it returns. Each
    // request is recorded, even one that fails because `present` is false.
    return [this](std::string_view name) -> std::expected<std::unique_ptr<sys::SystemLibrary>, std::string> {
      requested.emplace_back(name);
      if (!present) return std::unexpected(std::string("not there"));
      ++loaded;
      // A load activates this fake too, so a table from another fake stops reporting to that one.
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
      // The `has_*` flags are read at lookup time, not at load time, and any other name gives
      // null.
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

  static webauthn::HRESULT record(const char* name, const webauthn::GUID* class_id, webauthn::HRESULT result) {
    std::array<unsigned char, 16> bytes{};
    // Always copies 16 bytes from `class_id`, so callers must pass a whole GUID.
    std::memcpy(bytes.data(), class_id, bytes.size());
    // Equal counts mean no library from `loader()` is currently held.
    if (active()->loaded == active()->freed) ++active()->calls_while_unloaded;
    active()->calls.emplace_back(name);
    active()->class_ids.push_back(bytes);
    return result;
  }
  static webauthn::HRESULT get_state_call(const webauthn::GUID* class_id, std::int32_t* state) {
    *state = 1;
    // `*state` is set to 1 before the result is chosen, so the caller gets that state even when
    // the scripted HRESULT is a failure.
    return record(kGetAuthenticatorState, class_id, active()->get_state);
  }
  static webauthn::HRESULT remove_all_call(const webauthn::GUID* class_id) {
    return record(kRemoveAllCredentials, class_id, active()->remove_all);
  }
  static webauthn::HRESULT remove_call(const webauthn::GUID* class_id) {
    return record(kRemoveAuthenticator, class_id, active()->remove);
  }
};

}  // namespace tessavondri::testing
