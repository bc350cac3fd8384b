#pragma once
// The Windows base types the WebAuthn declarations use. On Windows they are the
// system's own; elsewhere they are given the same sizes as on x86-64 Windows
// (LONG, BOOL and HRESULT are 32 bits, WCHAR is a 16-bit unit).
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace webauthn {

#ifdef _WIN32
using ::BOOL;
using ::BYTE;
using ::DWORD;
using ::GUID;
using ::HRESULT;
using ::HWND;
using ::LONG;
using ::WCHAR;
#else
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using HRESULT = std::int32_t;
using LONG = std::int32_t;
using WCHAR = char16_t;
struct HWND__;
using HWND = HWND__*;
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
#endif

using PBYTE = BYTE*;
using PCWSTR = const WCHAR*;
using LPCWSTR = const WCHAR*;

inline constexpr BOOL kTrue = 1;
inline constexpr BOOL kFalse = 0;

// A constant UTF-16 text spelled with ASCII characters, usable where the API
// takes a PCWSTR.
template <std::size_t N>
struct WideLiteral {
  WCHAR text[N];
  consteval WideLiteral(const char (&ascii)[N]) : text{} {
    for (std::size_t i = 0; i < N; ++i) text[i] = static_cast<WCHAR>(ascii[i]);
  }
  constexpr PCWSTR c_str() const { return text; }
};

}  // namespace webauthn
