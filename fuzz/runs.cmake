# Builds the fuzz project (clang 16 with libc++, a build of its own) and runs
# each target briefly under the label "fuzz". A target is a folder here with
# a fuzzer.cpp and its seeds in corpus/; new inputs go to a folder in the
# build tree, so the seeds in the source tree stay as they are.
find_program(TV_FUZZ_CXX clang++-16 REQUIRED)
find_program(TV_FUZZ_CC clang-16 REQUIRED)

include(ExternalProject)
set(fuzz_build ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(fuzzers
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${fuzz_build}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${TV_FUZZ_CXX} -DCMAKE_C_COMPILER=${TV_FUZZ_CC} -DCMAKE_BUILD_TYPE=Debug
             -DPASSKEY_RP_ID=${PASSKEY_RP_ID} -DPASSKEY_ORIGIN=${PASSKEY_ORIGIN}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

file(GLOB seed_folders LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/corpus)
foreach(seeds IN LISTS seed_folders)
  get_filename_component(target_dir ${seeds} DIRECTORY)
  get_filename_component(name ${target_dir} NAME)
  set(run ${fuzz_build}/runs/${name})
  file(MAKE_DIRECTORY ${run}/corpus)
  add_test(NAME fuzz_${name}
           COMMAND ${fuzz_build}/${name}_fuzzer -max_total_time=${TV_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   -print_final_stats=1 -artifact_prefix=${run}/ ${run}/corpus ${seeds}
           WORKING_DIRECTORY ${run})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 180)
endforeach()
