#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace sys {

// Makes `path` hold exactly `bytes`, creating it or replacing its content.
// The bytes go to a temporary file in the same folder that is flushed to disk
// and then renamed over the target, so a failure at any point leaves the old
// content whole. A file that may not be written is refused as a direct write
// would be; a replaced file keeps its permission bits; a symbolic link is
// written through to the file it names. The error is the system's text.
std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

}  // namespace sys
