#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "filesys/persistent_file.hpp"

// The one rule by which every importer finds the files a scene file names
// (glTF buffers and images, OBJ material libraries and textures, FBX
// texture files).
namespace duviraza::scene {

/// The folder of the file at `path`: its parent, which is empty (the
/// current folder) for a bare file name. None for a path without a final
/// component (empty, or a root). Pure.
std::optional<std::filesystem::path> folder_of(const std::filesystem::path& path);

/// The folder that names inside `file` are resolved against: `folder_of`
/// its path for a file-system file, none for an embedded one. Pure.
std::optional<std::filesystem::path> scene_file_folder(const filesys::PersistentFile& file);

/// How a backslash in a named path is read.
enum class Backslash : bool {
  Separator,  // a folder separator, like "/" (files written on Windows)
  Literal,    // part of a file name, as the platform reads it
};

/// A path named inside a scene file, resolved against `folder` by the
/// platform's rule: a relative text is taken from `folder`, ".." steps
/// included (textures often sit in a sibling folder); an absolute text
/// stands by itself. Nothing is looked up on disk. Pure.
std::filesystem::path resolve_named_path(const std::filesystem::path& folder, std::string_view text,
                                         Backslash backslash = Backslash::Separator);

}  // namespace duviraza::scene
