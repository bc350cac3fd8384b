// Writes the fixture table as the build step would write the real one.
#include <fstream>
#include <iostream>

#include "config/authority/emit_authority.hpp"
#include "emit_fixture.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto source = tessavondri::emit_authority_source(tessavondri::testing::fixture_authority());
  if (!source) {
    std::cerr << source.error() << '\n';
    return 1;
  }
  std::ofstream(argv[1], std::ios::binary) << *source;
  return 0;
}
