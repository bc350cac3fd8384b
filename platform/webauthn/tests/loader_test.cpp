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

void expect_no_ceremonies(const Api& table) {
  const Api& absent = absent_api();
  EXPECT_EQ(table.WebAuthNGetApiVersionNumber, absent.WebAuthNGetApiVersionNumber);
  EXPECT_EQ(table.WebAuthNGetApiVersionNumber(), 0u);
  EXPECT_EQ(table.WebAuthNAuthenticatorMakeCredential, absent.WebAuthNAuthenticatorMakeCredential);
  EXPECT_EQ(table.WebAuthNAuthenticatorGetAssertion, absent.WebAuthNAuthenticatorGetAssertion);
  EXPECT_EQ(table.WebAuthNFreeCredentialAttestation, absent.WebAuthNFreeCredentialAttestation);
  EXPECT_EQ(table.WebAuthNFreeAssertion, absent.WebAuthNFreeAssertion);
}

// Each plug-in entry is the library's export, or null where `dll` lacks it.
void expect_plugin_functions(const Api& t, FakeDll& dll) {
  const std::vector<std::pair<std::string, void*>> plugin{
      {kPluginFunctions[0], reinterpret_cast<void*>(t.WebAuthNPluginGetAuthenticatorState)},
      {kPluginFunctions[1], reinterpret_cast<void*>(t.WebAuthNPluginAuthenticatorRemoveAllCredentials)},
      {kPluginFunctions[2], reinterpret_cast<void*>(t.WebAuthNPluginRemoveAuthenticator)}};
  for (const auto& [name, address] : plugin)
    EXPECT_EQ(address, dll.exports.contains(name) ? dll.address_of(name) : nullptr) << name;
}

TEST(LoadApi, AsksForWebAuthnDllAndWithoutItIsAbsent) {
  FakeDll dll;
  dll.loads = false;
  const LoadedApi loaded = load_api(dll.loader());
  EXPECT_EQ(dll.requested, std::vector<std::string>{"webauthn.dll"});
  expect_no_ceremonies(loaded.table);
  EXPECT_EQ(loaded.table.WebAuthNPluginGetAuthenticatorState, nullptr);
  EXPECT_EQ(loaded.table.WebAuthNPluginAuthenticatorRemoveAllCredentials, nullptr);
  EXPECT_EQ(loaded.table.WebAuthNPluginRemoveAuthenticator, nullptr);
  EXPECT_EQ(loaded.library, nullptr);
  EXPECT_FALSE(loaded.has_ceremonies);
}

// Without a ceremony function the ceremonies are absent but the plug-in
// functions are still served; without a plug-in function only that entry is
// missing.
TEST(LoadApi, AMissingFunctionTakesAwayTheCeremoniesOnlyWhenTheyNeedIt) {
  for (const auto* list : {&kCeremonyFunctions, &kPluginFunctions}) {
    for (const std::string& missing : *list) {
      SCOPED_TRACE(missing);
      FakeDll dll;
      dll.exports = exports_but(missing);
      const LoadedApi loaded = load_api(dll.loader());
      EXPECT_EQ(dll.loaded, 1);
      ASSERT_NE(loaded.library, nullptr) << "the plug-in functions live in it";
      EXPECT_EQ(dll.freed, 0);
      EXPECT_EQ(loaded.has_ceremonies, list == &kPluginFunctions);
      if (list == &kCeremonyFunctions)
        expect_no_ceremonies(loaded.table);
      else
        EXPECT_EQ(reinterpret_cast<void*>(loaded.table.WebAuthNGetApiVersionNumber),
                  dll.address_of("WebAuthNGetApiVersionNumber"));
      expect_plugin_functions(loaded.table, dll);
    }
  }
}

// A Windows whose webauthn.dll serves plug-ins but not this program's
// ceremonies still has its plug-in functions, in a library that is held only
// as long as the table.
TEST(LoadApi, ALibraryWithOnlyThePluginFunctionsServesThemAndIsFreedWithTheTable) {
  FakeDll dll;
  dll.exports = {kPluginFunctions.begin(), kPluginFunctions.end()};
  {
    const LoadedApi loaded = load_api(dll.loader());
    ASSERT_NE(loaded.library, nullptr);
    EXPECT_FALSE(loaded.has_ceremonies);
    expect_no_ceremonies(loaded.table);
    expect_plugin_functions(loaded.table, dll);
    EXPECT_EQ(dll.freed, 0);
  }
  EXPECT_EQ(dll.loaded, 1);
  EXPECT_EQ(dll.freed, 1);
}

TEST(LoadApi, ACompleteLibraryServesTheTableAndStaysLoadedWithIt) {
  FakeDll dll;
  dll.exports = exports_but();
  {
    const LoadedApi loaded = load_api(dll.loader());
    ASSERT_NE(loaded.library, nullptr);
    EXPECT_TRUE(loaded.has_ceremonies);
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
