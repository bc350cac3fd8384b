# tv_add_plugin(<name> SOURCES <file>... [PAGE_SCRIPT <file>] [LINK <PUBLIC|PRIVATE> <lib>...])
# The plug-in library tv_plugin_<name>, from the calling folder: include/ for
# its callers, src/ for itself, the framework and the manifests linked; a page
# script compiled in as webview::plugins::<name>_page_script; its tests/ when
# the tests are built.
function(tv_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PAGE_SCRIPT" "SOURCES;LINK")
  set(target tv_plugin_${name})
  add_library(${target} ${arg_SOURCES})
  target_include_directories(${target} PUBLIC include PRIVATE src)
  target_link_libraries(${target} PUBLIC tv_webview PRIVATE tv_webview_manifests)
  if(arg_LINK)
    target_link_libraries(${target} ${arg_LINK})
  endif()
  if(arg_PAGE_SCRIPT)
    tv_embed_text(${target} webview::plugins ${name}_page_script ${arg_PAGE_SCRIPT})
  endif()
  tv_warnings(${target})
  if(TV_BUILD_TESTS)
    add_subdirectory(tests)
  endif()
endfunction()
