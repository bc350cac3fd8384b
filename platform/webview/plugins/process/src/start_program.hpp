#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace webview::plugins::process {

// Starts `program` with `arguments` (the first is the name it runs under) and
// this process's environment, as a process of its own that outlives this one.
std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments);

}  // namespace webview::plugins::process
