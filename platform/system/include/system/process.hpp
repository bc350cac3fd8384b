#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace sys {

// The process's arguments as raw bytes, the program name first. They need not
// be valid text.
std::vector<std::string> process_arguments();

// The running program file.
std::filesystem::path current_executable();

}  // namespace sys
