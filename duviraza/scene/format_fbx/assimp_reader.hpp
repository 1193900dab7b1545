#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"

namespace duviraza::scene::fbx {

/// Parses FBX bytes (binary or ASCII) into the adapter. No other file is
/// opened, no animation is read and coordinates stay as stored; with
/// `mesh_only` embedded image bytes are not kept. Meshes the parser split by
/// material are joined back per node (face slots record the split) and
/// corners sharing a position share one control point again.
/// Errors: the parser's diagnostic text. Caller's thread.
std::expected<FbxScene, std::string> read_fbx_scene(std::span<const std::uint8_t> bytes, bool mesh_only);

}  // namespace duviraza::scene::fbx
