#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace sys {

// Makes `path` hold exactly `bytes`, creating it or replacing its content.
// Where that changes nothing else, the bytes go to a temporary file in the
// same folder that is flushed to disk and then renamed over the target, so a
// failure at any point leaves the old content whole. Where the folder refuses
// the temporary file or the rename, or a rename would change the file's owner
// or group, split its hard links or replace a device or other special file,
// the file is truncated, written and flushed in place, as a plain write would.
// A file that may not be written is refused as a plain write would be; a
// replaced file keeps its permission bits; a symbolic link is written through
// to the file it names. The error is the system's text.
std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

}  // namespace sys
