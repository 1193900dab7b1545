#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "scene-ir/scene/scene.hpp"

// Procedural start-up assets. Deterministic: the same bytes on every run.
namespace tools::make_assets {

/// The demo model as a GLB file: three parts (a sphere "body", a torus
/// "ring", a cylinder "stand"), each a mesh with positions, normals,
/// tangents and non-overlapping UVs, placed by its own node and using its
/// own material.
std::vector<std::uint8_t> make_demo_mesh_glb();

/// A tangent-space normal map of rounded bumps on a hexagonal grid (RGB,
/// +Z up, size x size).
scene_ir::scene::IrTexture make_normal_map(std::uint32_t size);

/// A colour texture to start painting from (size x size).
scene_ir::scene::IrTexture make_color_texture(std::uint32_t size);

/// An equirectangular studio environment (2:1) with a sky gradient, a dark
/// floor and two bright softboxes well above 1.0.
scene_ir::scene::IrTexture make_studio_environment(std::uint32_t width);

/// Writes every asset under `assets_dir` ("demo/mesh.glb",
/// "demo/normal_map.jpg", "demo/color.webp",
/// "builtin/HDRI/machine_shop_01_1k.exr"). Errors: a message.
std::expected<void, std::string> write_all_assets(const std::filesystem::path& assets_dir);

}  // namespace tools::make_assets
