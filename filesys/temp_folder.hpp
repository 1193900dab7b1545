#pragma once

#include <expected>
#include <filesystem>

#include "filesys/file_error.hpp"

namespace filesys {

/// This process's private folder under the system's temporary folder
/// ($TMPDIR, else /tmp, read at each call): a folder "quoda-XXXXXX" with a
/// random suffix, created on first use with mode 0700 and owned by the user,
/// so that other users cannot read or plant files in it and two running
/// instances never share (or wipe) each other's history and export folders.
/// Made again when it has vanished. The folder holds a "lock" file that the
/// process keeps locked while it runs; on creation, private folders of this
/// user's earlier runs whose lock is free (their process has ended) are
/// removed, so folders do not pile up after crashes. Errors: the OS error of creating it, or
/// EPERM when the recorded folder was replaced by something not ours.
/// Any thread.
std::expected<std::filesystem::path, IoError> private_temp_dir();

}  // namespace filesys
