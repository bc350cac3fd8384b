// Build step: packs a web build output folder into the program's asset table.
// Usage: tv_asset_table <web build folder> <output folder>
#include <iostream>
#include <string>

#include "emit_table.hpp"

namespace {

int fail(const std::string& message) {
  std::cerr << ("tv_asset_table: " + message + "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessavondri::asset_build;
  if (argc != 3) return fail("usage: tv_asset_table <web build folder> <output folder>");

  auto files = read_source_tree(argv[1]);
  if (!files) return fail(files.error());
  auto table = pack_table(std::move(*files));
  if (!table) return fail(std::string(argv[1]) + ": " + table.error());
  if (auto written = emit_table(*table, argv[2]); !written) return fail(written.error());
  return 0;
}
