# Crash-reporting set-up of the native shell.
set(TV_SENTRY_DSN
  "https://5e0c7a1d2b3f4e6a8c9d0b1a2f3e4d5c@o4507112358132134.ingest.tessavondri.invalid/450711235"
  CACHE STRING "Sentry DSN compiled into the program")

add_library(tv_process_role ${CMAKE_CURRENT_LIST_DIR}/process_role.cpp)
target_include_directories(tv_process_role PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tv_process_role PUBLIC tv_system)
tv_warnings(tv_process_role)

# One crash-reporting library with the given built-in DSN; test builds use one
# that does not parse, so SENTRY_DSN can point them at a local server.
function(tv_add_crash_reporting target dsn)
  add_library(${target} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/crash_reporting.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_compile_definitions(${target} PRIVATE "TV_SENTRY_DSN=\"${dsn}\"")
  target_link_libraries(${target} PUBLIC tv_sentry tv_process_role)
  tv_warnings(${target})
endfunction()

tv_add_crash_reporting(tv_crash_reporting "${TV_SENTRY_DSN}")
