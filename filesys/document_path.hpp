#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "filesys/file_error.hpp"
#include "filesys/persistent_file.hpp"

// The path rules of document files: the extension a path has, giving a path
// the document extension, and the file of the next saved version. Names are
// compared byte for byte (case counts). Pure except `next_version_file`,
// which looks at the file system; any thread.
namespace filesys {

/// The last named component of `path`, trailing separators and "."
/// components ignored ("dir/cat/" gives "cat"); none for an empty path, a
/// root, or a path whose last component is "..".
std::optional<std::string> final_component(const std::filesystem::path& path);

/// The extension of `path`: the bytes after the last "." of its final
/// component. None when there is no final component or it has no "." but
/// a leading one (".qdx", "cat"); "cat." has the empty extension.
std::optional<std::string> path_extension(const std::filesystem::path& path);

/// True when `path`'s extension is exactly `extension`.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

/// `path` with its extension replaced by `extension` ("cat.txt" to
/// "cat.qdx"), or with "." and `extension` appended when it has none ("cat"
/// to "cat.qdx", ".qdx" to ".qdx.qdx"); a path without a final component is
/// returned unchanged.
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension);

/// The file a save of `file` writes: `file` itself when it has `extension`;
/// otherwise, for a file on disk, the same path with `extension` (see
/// `with_extension`). Errors: `FileExtensionError` for a shipped (embedded)
/// file without it.
std::expected<PersistentFile, FileError> document_target(const PersistentFile& file, std::string_view extension);

/// The file that "save a version" of the document at `current` writes:
/// beside it, its stem with "_" and a three-digit number (the number after
/// the stem's own "_ddd" plus one, else 1) and `extension`, the first such
/// name that names nothing yet ("cat.qdx" to "cat_001.qdx", "cat_007.qdx" to
/// "cat_008.qdx" or the next free number, "cat_999.qdx" to "cat_1000.qdx").
/// Errors: `FileExtensionError` for an embedded file without `extension`;
/// `FileVersioningError` for an embedded file with it, a path without
/// folder or stem, or when every number up to 999 is taken.
std::expected<PersistentFile, FileError> next_version_file(const PersistentFile& current, std::string_view extension);

}  // namespace filesys
