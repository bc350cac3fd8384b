// Writes the web folder of odd file names: make_odd_tree <folder>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "odd_names.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_odd_tree <folder>\n";
    return 1;
  }
  const std::filesystem::path folder = argv[1];
  // Clears the folder first so files left from an earlier run are not packed too.
  std::filesystem::remove_all(folder);
  for (std::string_view name : tessavondri::testing::kOddNames) {
    const std::filesystem::path path = folder / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << tessavondri::testing::odd_content(name);
    // A name the file system refuses shows up as a failed flush and ends the run with status 1.
    if (!out.flush()) {
      std::cerr << "make_odd_tree: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
