#pragma once

#include <filesystem>
#include <string_view>

namespace support {

/// Writes `content` to `path` (a file the build makes, such as a generated
/// source) unless the file already holds exactly that, so that an unchanged
/// output keeps its time and compiles nothing again. True when the file holds
/// `content` afterwards. Build tools only; not for user data.
bool write_generated_file(const std::filesystem::path& path, std::string_view content);

}  // namespace support
