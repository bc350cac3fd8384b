// Build step: packs a web build output folder into the program's asset table.
// Usage: tv_asset_table <web build folder> <output folder>
//        tv_asset_table --fingerprint <web build folder> <fingerprint file>
// The fingerprint file is rewritten only when the folder changed, so the build
// tool can tell from its time alone whether the table must be packed again.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "emit_table.hpp"
#include "source_tree.hpp"

namespace {

int fail(const std::string& message) {
  std::cerr << ("tv_asset_table: " + message + "\n");
  return 1;
}

int write_fingerprint(const std::filesystem::path& folder, const std::filesystem::path& file) {
  auto fingerprint = tessavondri::asset_build::fingerprint_source_tree(folder);
  if (!fingerprint) return fail(fingerprint.error());
  std::ifstream old(file, std::ios::binary);
  if (old && std::string(std::istreambuf_iterator<char>(old), {}) == *fingerprint) return 0;
  old.close();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << *fingerprint;
  if (!out.flush()) return fail("cannot write " + file.string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessavondri::asset_build;
  if (argc == 4 && std::string(argv[1]) == "--fingerprint") return write_fingerprint(argv[2], argv[3]);
  if (argc != 3) return fail("usage: tv_asset_table [--fingerprint] <web build folder> <output>");

  auto files = read_source_tree(argv[1]);
  if (!files) return fail(files.error());
  auto table = pack_table(std::move(*files));
  if (!table) return fail(std::string(argv[1]) + ": " + table.error());
  if (auto written = emit_table(*table, argv[2]); !written) return fail(written.error());
  return 0;
}
