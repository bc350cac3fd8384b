// Building the table from a library: which names it asks for, when the
// library counts as absent, and how long it stays loaded.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "webauthn/loader.hpp"

namespace webauthn {
namespace {

const std::vector<std::string> kCeremonyFunctions{
    "WebAuthNGetApiVersionNumber", "WebAuthNAuthenticatorMakeCredential", "WebAuthNAuthenticatorGetAssertion",
    "WebAuthNFreeCredentialAttestation", "WebAuthNFreeAssertion"};
const std::vector<std::string> kPluginFunctions{"WebAuthNPluginGetAuthenticatorState",
                                                "WebAuthNPluginAuthenticatorRemoveAllCredentials",
                                                "WebAuthNPluginRemoveAuthenticator"};

// Each exported name has an address of its own; the loader only compares
// and stores them, never calls them.
struct FakeDll {
  std::set<std::string> exports;
  std::vector<std::string> requested;
  int loaded = 0;
  int freed = 0;
  bool loads = true;

  sys::SystemLibraryLoader loader() {
    return [this](std::string_view name) -> std::expected<std::unique_ptr<sys::SystemLibrary>, std::string> {
      requested.emplace_back(name);
      if (!loads) return std::unexpected(std::string("not there"));
      ++loaded;
      return std::make_unique<Library>(*this);
    };
  }

  void* address_of(const std::string& name) {
    auto [slot, added] = addresses.try_emplace(name, 0);
    return &slot->second;
  }

 private:
  struct Library final : sys::SystemLibrary {
    explicit Library(FakeDll& dll) : dll(dll) {}
    ~Library() override { ++dll.freed; }
    void* find_symbol(const char* name) const override {
      return dll.exports.contains(name) ? dll.address_of(name) : nullptr;
    }
    FakeDll& dll;
  };

  std::map<std::string, char> addresses;
};

// Every function of both lists but `missing` (none when empty).
std::set<std::string> exports_but(const std::string& missing = {}) {
  std::set<std::string> names;
  for (const auto* list : {&kCeremonyFunctions, &kPluginFunctions}) names.insert(list->begin(), list->end());
  names.erase(missing);
  return names;
}

void expect_absent(const Api& table) {
  const Api& absent = absent_api();
  EXPECT_EQ(table.WebAuthNGetApiVersionNumber, absent.WebAuthNGetApiVersionNumber);
  EXPECT_EQ(table.WebAuthNGetApiVersionNumber(), 0u);
  EXPECT_EQ(table.WebAuthNPluginGetAuthenticatorState, nullptr);
  EXPECT_EQ(table.WebAuthNPluginAuthenticatorRemoveAllCredentials, nullptr);
  EXPECT_EQ(table.WebAuthNPluginRemoveAuthenticator, nullptr);
}

TEST(LoadApi, AsksForWebAuthnDllAndWithoutItIsAbsent) {
  FakeDll dll;
  dll.loads = false;
  const LoadedApi loaded = load_api(dll.loader());
  EXPECT_EQ(dll.requested, std::vector<std::string>{"webauthn.dll"});
  expect_absent(loaded.table);
  EXPECT_EQ(loaded.library, nullptr);
}

// Without a ceremony function the library is unusable and freed; without a
// plug-in function only that entry is missing.
TEST(LoadApi, AMissingFunctionMakesTheLibraryAbsentOnlyWhenTheCeremoniesNeedIt) {
  for (const auto* list : {&kCeremonyFunctions, &kPluginFunctions}) {
    for (const std::string& missing : *list) {
      SCOPED_TRACE(missing);
      FakeDll dll;
      dll.exports = exports_but(missing);
      const LoadedApi loaded = load_api(dll.loader());
      EXPECT_EQ(dll.loaded, 1);
      if (list == &kCeremonyFunctions) {
        expect_absent(loaded.table);
        EXPECT_EQ(loaded.library, nullptr);
        EXPECT_EQ(dll.freed, 1) << "an unusable library is not kept";
        continue;
      }
      ASSERT_NE(loaded.library, nullptr) << "the ceremonies work without the plug-in functions";
      const Api& t = loaded.table;
      const std::vector<std::pair<std::string, void*>> plugin{
          {kPluginFunctions[0], reinterpret_cast<void*>(t.WebAuthNPluginGetAuthenticatorState)},
          {kPluginFunctions[1], reinterpret_cast<void*>(t.WebAuthNPluginAuthenticatorRemoveAllCredentials)},
          {kPluginFunctions[2], reinterpret_cast<void*>(t.WebAuthNPluginRemoveAuthenticator)}};
      for (const auto& [name, address] : plugin)
        EXPECT_EQ(address, name == missing ? nullptr : dll.address_of(name)) << name;
    }
  }
}

TEST(LoadApi, ACompleteLibraryServesTheTableAndStaysLoadedWithIt) {
  FakeDll dll;
  dll.exports = exports_but();
  {
    const LoadedApi loaded = load_api(dll.loader());
    ASSERT_NE(loaded.library, nullptr);
    EXPECT_EQ(dll.freed, 0);
    const Api& t = loaded.table;
    const std::vector<void*> resolved{
        reinterpret_cast<void*>(t.WebAuthNGetApiVersionNumber),
        reinterpret_cast<void*>(t.WebAuthNAuthenticatorMakeCredential),
        reinterpret_cast<void*>(t.WebAuthNAuthenticatorGetAssertion),
        reinterpret_cast<void*>(t.WebAuthNFreeCredentialAttestation),
        reinterpret_cast<void*>(t.WebAuthNFreeAssertion),
        reinterpret_cast<void*>(t.WebAuthNPluginGetAuthenticatorState),
        reinterpret_cast<void*>(t.WebAuthNPluginAuthenticatorRemoveAllCredentials),
        reinterpret_cast<void*>(t.WebAuthNPluginRemoveAuthenticator)};
    std::vector<void*> exported;
    for (const auto* list : {&kCeremonyFunctions, &kPluginFunctions})
      for (const std::string& name : *list) exported.push_back(dll.address_of(name));
    EXPECT_EQ(resolved, exported);
  }
  EXPECT_EQ(dll.freed, 1);
}

}  // namespace
}  // namespace webauthn
