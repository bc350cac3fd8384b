#pragma once
// File names that mean something to CMake, to build files, to C++ string
// literals or to URLs, for a web folder packed by the real build step.
#include <string>
#include <string_view>

namespace tessavondri::testing {

inline constexpr std::string_view kOddNames[] = {
    "semi;colon.js",
    "[bracket.html",
    "close]bracket.txt",
    "[both];in[one].css",
    "@NAME@.txt",
    "@PROJECT_NAME@.js",
    "${CMAKE_SOURCE_DIR}.txt",
    "dollar$1 $$.txt",
    "with space .txt",
    "hash#tag.txt",
    "per%cent%20.txt",
    "quote\"and'apostrophe.txt",
    "colon: a.txt",
    "new\nline.txt",
    "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x94\x91.txt",
    "question?and&amp=.txt",
    "nested;[folder] @X@/inner #1.js",
};

inline std::string odd_content(std::string_view name) { return "content of " + std::string(name); }

}  // namespace tessavondri::testing
