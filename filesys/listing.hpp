#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "filesys/file_error.hpp"
#include "filesys/persistent_file.hpp"

namespace filesys {

/// The plain files of `folder` (links followed: a link to a file counts, a
/// broken link does not), in the order the folder lists them, each as
/// folder / name. Entries that cannot be examined are skipped. Errors: the OS
/// error of opening the folder. Any thread.
std::expected<std::vector<std::filesystem::path>, IoError> list_files(const SharedPath& folder);

/// The same for subfolders (a link to a folder counts as a folder).
std::expected<std::vector<std::filesystem::path>, IoError> list_directories(
    const SharedPath& folder);

}  // namespace filesys
