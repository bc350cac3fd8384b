# Every outside library, found once; the CMakeLists link these imported
# targets and find nothing themselves. The fuzz project includes this file
# too, with the GTK backend, the tests and the benchmarks off.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)  # OpenSSL::Crypto
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
find_package(PNG REQUIRED)  # PNG::PNG

if(TV_BUILD_GTK)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(WEBKITGTK_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
endif()

if(TV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

if(TV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
