#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools::make_notices {

/// True when `build_dir` holds a file API reply (an index file).
bool has_reply(const std::filesystem::path& build_dir);

/// The libraries the target `target` links, as CMake's file API describes its link
/// line in the codemodel reply under `build_dir` (the newest reply index): every
/// library given by absolute path outside the build folder, and every "-l<name>"
/// found as "lib<name>.so" (else ".a") in the link line's "-L" folders or the
/// system's library folders. The project's own libraries (inside the build folder,
/// or given relative to it) and linker options are left out. In link order, each
/// once. Errors: no reply, no such target, or a reply that cannot be read.
std::expected<std::vector<std::string>, std::string> linked_libraries(const std::filesystem::path& build_dir,
                                                                       std::string_view target);

}  // namespace tools::make_notices
