#pragma once

#include <expected>
#include <string>
#include <variant>

#include "core/model/layer/canvas.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/mesh_check.hpp"
#include "scene-ir/mesh/mesh.hpp"
#include "scene-ir/mesh/prepare_error.hpp"
#include "scene-ir/scene/scene.hpp"

// From an imported scene to paintable surfaces of the open document.
namespace core::model::surface {

/// Why a scene could not become surfaces: its meshes could not be prepared,
/// or a prepared part does not fit 32-bit indices.
struct SceneSurfacesError {
  std::variant<scene_ir::mesh::MeshPrepareError, SurfaceMeshError> cause;
  /// The prepared mesh's name (for a `SurfaceMeshError`).
  std::string mesh;

  /// "mesh 'Body', face #12: contour edges cross" (the preparation's text)
  /// or "mesh 'Body': too many mesh vertices".
  std::string text() const;
};

/// The source mesh of a surface from a triangulated `IrMesh`: normals
/// completed (`compute_vertex_normals`), tangents generated when absent or
/// not one per corner, absent UVs, normals and tangents filled with (0, 0),
/// (0, 1, 0) and (1, 0, 0, 1) per corner. A corner without a tangent space
/// (a zero or non-finite tangent) gets a unit tangent perpendicular to its
/// normal, so nothing downstream normalises a zero vector. Errors:
/// `TooManyVertices` / `TooManyCorners` when an index, the vertex count or
/// the corner count does not fit 32 bits (nothing is narrowed),
/// `IndexCountNotTriangles` for a corner count that is not a multiple of 3.
/// Calling thread.
std::expected<TriangleMesh, SurfaceMeshError> from_ir_mesh(scene_ir::mesh::IrMesh mesh);

/// A 2048 x 2048 canvas of `format` filled from `texture` (RGBA f32, top row
/// first, colour apart from alpha as every importer hands it) by
/// nearest-neighbour sampling turned upside down: canvas row i takes texture
/// row min(((2047 - i) H) >> 11, H - 1), column j texture column
/// min((j W) >> 11, W - 1); pixels past the texture's pixel list read as
/// transparent black. Each pixel enters the canvas as a pixel of an imported
/// picture does (`layer::picture_pixel_for_canvas`: a colour canvas takes
/// colour multiplied by alpha, transparent black where alpha is 0; a channel
/// canvas the value as it is) and is stored by `CanvasStorage::set_pixel`.
/// An empty texture leaves the canvas zero. Errors: those of
/// `Canvas::create`. Runs on oneTBB's pool.
std::expected<layer::CanvasStorage, layer::CanvasError> canvas_from_texture(const scene_ir::scene::IrTexture& texture,
                                                                            CanvasFormat format);

/// A normal map of the texture's pixels in order (no flip), three bytes R, G,
/// B per pixel, each clamp(c, 0, 1) x 255 truncated: the colour apart from
/// alpha, which is the normal whatever the alpha. None when the pixel list
/// does not hold width x height pixels.
std::optional<NormalMapData> normal_map_from_texture(const scene_ir::scene::IrTexture& texture);

/// Adds `scene` to `model` as surfaces: the scene is prepared into one mesh
/// (`prepare_mesh`), repaired (`fix_non_manifold`) and split by face
/// material in ascending material order; each part becomes a triangulated
/// surface named after the prepared mesh ("Body_mat2" for material 2). A part
/// whose material exists gets a texture set of its own, named like the
/// surface, with one layer "Imported" (2048 x 2048) whose channels come from
/// the material's textures or factors, and the material's normal texture as
/// its normal map. Then every surface is built (document surfaces, then the
/// core state's own), and the first surface becomes active when none was.
/// Progress lines go to standard output. A scene without meshes changes
/// nothing.
///
/// Errors (`SceneSurfacesError`), returned before anything is added: the
/// preparation's, and parts that do not fit 32-bit indices. Main thread.
std::expected<void, SceneSurfacesError> add_scene_surfaces(const scene_ir::scene::IrScene& scene, Model& model);

}  // namespace core::model::surface
