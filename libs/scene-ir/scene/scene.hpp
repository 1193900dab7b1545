#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mathlib/vec.hpp"
#include "scene-ir/mesh/mesh.hpp"

// The scene intermediate representation every scene importer produces.
// Plain values owned by value; objects refer to each other only by list
// index. They move between threads with their owner.
namespace scene_ir::scene {

using scene_ir::mesh::IrMesh;

/// A material. Texture fields index the scene's `textures`.
struct IrMaterial {
  std::optional<std::uint64_t> base_color_texture;
  std::optional<std::uint64_t> roughness_texture;
  std::optional<std::uint64_t> metalness_texture;
  std::optional<std::uint64_t> normal_texture;
  std::optional<std::uint64_t> occlusion_texture;
  mathlib::Vec4 base_color{1, 1, 1, 1};  // RGBA factor, colour multiplied by alpha
  float roughness = 1;
  float metalness = 1;
};

/// A texture image: `width` x `height` RGBA f32 pixels, colour apart from
/// alpha (as the image reader hands it by default), whatever the scene's
/// format: a texture that fills a colour canvas is multiplied by its alpha
/// there, one read as a metalness, roughness or normal is taken as it is.
/// The row order and value range are the importers' and surface building's
/// agreement.
struct IrTexture {
  std::string name;
  std::vector<mathlib::Vec4> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// A placement of a mesh. A position p becomes the first three components of
/// p.x*c0 + p.y*c1 + p.z*c2 + c3 for the columns c0..c3 of `transform` (no
/// perspective divide); a direction drops the c3 term.
struct IrInstance {
  mathlib::Mat4 transform = mathlib::Mat4::identity();  // column-major
  std::uint64_t mesh = 0;  // index into the scene's `meshes`
  std::string name;        // node name, used only in error texts
};

/// An imported scene. A mesh may be placed by several instances or by none.
struct IrScene {
  std::string name;
  std::vector<IrMesh> meshes;
  std::vector<IrMaterial> materials;   // indexed by IrMesh::face_materials
  std::vector<IrTexture> textures;     // indexed by IrMaterial texture fields
  std::vector<IrInstance> instances;

  /// Replaces `instances` by one identity instance per mesh, in mesh order,
  /// each named like its mesh; instances listed before are discarded. For
  /// formats without scene nodes (STL, OBJ). Never fails; any thread.
  void set_default_instances();
};

}  // namespace scene_ir::scene
