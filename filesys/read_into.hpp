#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "filesys/file_error.hpp"
#include "filesys/persistent_file.hpp"

// Reading many whole files in turn into memory the caller keeps.
namespace filesys {

/// As `PersistentFile::read_bytes`, but into `buffer`, for a caller that
/// reads many files in turn: the content goes to the front of the list,
/// which grows when it is too short and never shrinks, so that memory once
/// had is used again. Returns the content's length (0 for an embedded file);
/// the list's bytes after it mean nothing. Errors: those of `read_bytes`.
/// Any thread; `buffer` belongs to the caller.
std::expected<std::size_t, IoError> read_into(const PersistentFile& file, std::vector<std::uint8_t>& buffer);

}  // namespace filesys
