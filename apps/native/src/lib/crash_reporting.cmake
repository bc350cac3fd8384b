# What crash_reporting.cpp needs besides its own folder: the Sentry client and
# the built-in DSN, a generated header.
function(tv_add_sentry_dsn target dsn)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(CONFIGURE OUTPUT ${dir}/built_in_dsn.hpp
    CONTENT "#pragma once\n#include <string_view>\nnamespace tessavondri {\ninline constexpr std::string_view kBuiltInDsn = \"@dsn@\";\n}\n"
    @ONLY)
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${dir})
  target_link_libraries(${target} INTERFACE tv_sentry tv_system tv_config)
endfunction()

# The program's: crash_reporting.cpp itself is compiled into tv_shell.
tv_add_sentry_dsn(tv_crash_reporting "${TV_SENTRY_DSN}")

# The crash-reporting set-up on its own with another DSN, for test programs
# and benchmarks that do not need the whole shell.
function(tv_add_crash_reporting_library target dsn)
  tv_add_sentry_dsn(${target}_dsn "${dsn}")
  add_library(${target}
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/crash_reporting.cpp
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/process_role.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_link_libraries(${target} PUBLIC ${target}_dsn)
  tv_warnings(${target})
endfunction()
