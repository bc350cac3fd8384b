/*
 * Checks the POSIX load_system_library. A name absent from the system folder fails, and the C
 * library loads and resolves strlen while an unknown symbol gives nullptr. Names that are empty,
 * dot entries or contain a slash are refused before any loading, with a message saying so.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "system/system_library.hpp"

namespace sys {
namespace {

TEST(SystemLibrary, WebAuthnIsNotASystemLibraryHere) { EXPECT_FALSE(load_system_library("webauthn.dll")); }

TEST(SystemLibrary, LoadsFromTheSystemFolderAndLooksUpSymbols) {
  auto libc = load_system_library("libc.so.6");
  ASSERT_TRUE(libc) << libc.error();
  auto* length = (*libc)->function<std::size_t(const char*)>("strlen");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
  EXPECT_EQ((*libc)->find_symbol("no_such_function_anywhere"), nullptr);
}

TEST(SystemLibrary, OnlyBareFileNamesAreAccepted) {
  for (const char* name : {"", ".", "..", "../libc.so.6", "x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6"}) {
    SCOPED_TRACE(name);
    auto loaded = load_system_library(name);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("not a library file name"), std::string::npos) << loaded.error();
  }
}

}  // namespace
}  // namespace sys
