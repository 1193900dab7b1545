#pragma once

#include <expected>

#include "duviraza/scene/scene_io_error.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene::stl {

/// Imports an STL file, binary or ASCII, as one unwelded triangle mesh: every
/// corner its own vertex, indices 0, 1, 2, ..., per-corner facet normals as
/// stored, no materials, one identity instance; scene and mesh are named by
/// the file stem. The file is binary exactly when it holds at least 84 bytes
/// and the 50-byte records its triangle count announces (whatever the header
/// says); otherwise it must be UTF-8 text whose first line is "solid" or
/// starts with "solid" and whitespace, followed by a second line (a leading
/// UTF-8 byte-order mark is skipped). Malformed numbers read as 0.
/// Errors: `UnsupportedFormat` for a file that is neither (including a
/// missing, unreadable or embedded file). Caller's thread.
std::expected<scene_ir::scene::IrScene, SceneIoError> import_stl(const filesys::PersistentFile& file);

}  // namespace duviraza::scene::stl
