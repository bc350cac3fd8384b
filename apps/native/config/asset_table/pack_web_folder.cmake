# tv_pack_web_folder(<name> <folder> <output folder> [DEPENDS <files>...])
# Packs <folder> into <output folder>/asset_table.cpp and asset_streams.bin.
# No file name of the folder passes through CMake or the build files, so any
# name the file system allows is packed as it is: on every build the packer
# compares its fingerprint of the folder, and packs again only when it changed.
function(tv_pack_web_folder name folder out)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEPENDS")
  file(MAKE_DIRECTORY "${out}")
  add_custom_target(${name}_fingerprint
    COMMAND tv_asset_table --fingerprint "${folder}" "${out}/web_files.txt"
    BYPRODUCTS "${out}/web_files.txt"
    DEPENDS ${arg_DEPENDS}
    VERBATIM)
  add_custom_command(
    OUTPUT "${out}/asset_table.cpp" "${out}/asset_streams.bin"
    COMMAND tv_asset_table "${folder}" "${out}"
    DEPENDS tv_asset_table "${out}/web_files.txt"
    COMMENT "Packing ${folder} into the asset table"
    VERBATIM)
endfunction()

# tv_asset_table_library(<name> <folder> <output folder> [DEPENDS <files>...])
# <folder> packed into an object library that defines embedded_assets(): a
# program links exactly one, so programs differ only in the table they carry.
function(tv_asset_table_library name folder out)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEPENDS")
  tv_pack_web_folder(${name} "${folder}" "${out}" DEPENDS ${arg_DEPENDS})
  add_library(${name} OBJECT "${out}/asset_table.cpp")
  set_source_files_properties("${out}/asset_table.cpp" PROPERTIES OBJECT_DEPENDS "${out}/asset_streams.bin")
  target_link_libraries(${name} PUBLIC tv_perfect_hash tv_webview)
  tv_warnings(${name})
endfunction()
