#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "core/model/mesh_surface.hpp"
#include "core/model/runtime_cell.hpp"
#include "core/model/shared_array.hpp"
#include "core/model/surface/mesh_check.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "mathlib/vec.hpp"

// What a surface derives from its stored fields at run time, kept in the
// record's `MeshSurface::runtime` slot: wire lists, island labels, the
// visibility query mesh, rebuild flags, effective visibility, the selection
// flash and the slot of its GPU buffers. Never stored in documents or undo
// snapshots; a record read from a file (or copied) has none, which reads as
// "everything still to be built, not shown".
namespace core::render {
/// The surface's GPU buffers and bind groups (defined by core/render).
struct SurfaceGpuResources;
}  // namespace core::render

namespace core::model::surface {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using mathlib::data::bvh::Bvh;

/// The mesh that picking and the painting tools query in 3D: the surface
/// grown by its padding skirt, cut into small UV triangles, its visible
/// triangles only, with a hierarchy over them and their way back to the
/// source mesh.
struct VisibilityQueryMesh {
  /// UV points, two per segment of the padding outline.
  SharedArray<Vec2> padding_outline;
  /// Over the query triangles; shares `query_positions` and `query_indices`.
  Bvh hierarchy;
  /// Three positions per query triangle (no vertex sharing).
  SharedArray<Vec3> query_positions;
  /// 0, 1, 2, ...: three per query triangle.
  SharedArray<std::uint32_t> query_indices;
  /// Per query corner.
  SharedArray<Vec2> query_uvs;
  /// Per query triangle: the source triangle it stands for.
  std::vector<std::uint32_t> source_triangles;
  /// Per query triangle: 1 for a piece of the padding skirt (the strip that
  /// fills the texels just outside a UV island's border), 0 for a piece of
  /// the surface itself. Empty when the surface has no skirt. Where UVs wrap
  /// around the texture (an island reaching both u = 0 and u = 1) the skirt
  /// covers texels of the surface too, which keep the surface's colour.
  std::vector<std::uint8_t> padding_skirt;
  /// Per query corner: the weights of its source triangle's first and second
  /// vertex (the third is 1 minus both).
  std::vector<Vec2> source_barycentrics;
};

/// The GPU slot of a surface: a reader-writer lock over its GPU resources.
/// Drawing code tries it for reading and skips the surface when it is held
/// for writing or empty; core/render fills it under the write lock.
struct SurfaceGpuSlot {
  mutable std::shared_mutex lock;
  /// Guarded by `lock`.
  RuntimeCell<core::render::SurfaceGpuResources> resources;
  /// Guarded by `lock`: the last build refused the surface (its buffers
  /// would not fit the device, or its mesh is damaged); no new attempt until
  /// the slot is emptied again.
  bool refused = false;
  /// Guarded by `lock`: a holder failed while holding it; the slot's content
  /// is then left as it is.
  bool poisoned = false;
};

}  // namespace core::model::surface

namespace core::model {

/// The derived state of one surface (declared by the model, defined here). Main thread, except that drawing code
/// may read `gpu` under its lock.
struct SurfaceRuntime {
  /// Pairs of corner numbers (3t + k), one pair per distinct mesh edge.
  SharedArray<std::uint32_t> wire_indices;
  /// Pairs of corner numbers, three pairs per triangle.
  SharedArray<std::uint32_t> uv_wire_indices;
  /// Per source triangle: (UV island id, mesh component id).
  SharedArray<std::array<std::uint32_t, 2>> triangle_islands;
  /// Per-corner tangents used for drawing (shares `source_mesh.tangents`).
  SharedArray<mathlib::Vec4> render_tangents;
  /// Colour of the selection flash, premultiplied RGBA8, red lowest.
  std::uint32_t highlight_color = 0;
  /// Strength of the selection flash; 0 shows nothing.
  float highlight_strength = 0.0f;
  /// The symmetry axis under the pointer (0 X, 1 Y, 2 Z, 4 none).
  std::uint8_t hovered_symmetry_axis = 0;
  surface::SurfaceGpuSlot gpu;
  surface::VisibilityQueryMesh visibility_query;
  /// Whether the surface counts as shown (`resolve_effective_visibility`).
  bool effective_visibility = false;
  /// What the next `rebuild_caches` must redo: the source stage (wire lists,
  /// islands, tangents), the query stage (padding and query mesh), and the
  /// GPU buffers. Set by whoever changes what they depend on (triangle
  /// visibility, padding: query; selection: GPU); cleared by the build.
  bool needs_source_rebuild = true;
  bool needs_query_rebuild = true;
  bool needs_gpu_refresh = true;
  /// Why the last build found the mesh unusable; its derived fields are
  /// then empty.
  std::optional<surface::SurfaceMeshError> build_error;
};

}  // namespace core::model

namespace core::model::surface {

/// The surface's derived state, made with its defaults when absent. Main
/// thread.
SurfaceRuntime& surface_runtime(MeshSurface& surface);
/// The derived state, or null before the first build.
const SurfaceRuntime* find_surface_runtime(const MeshSurface& surface);

/// A freshly imported surface over `mesh`: `MeshSurface::make`, counted as
/// shown, everything still to be built. Any thread.
MeshSurface make_surface(TriangleMesh mesh);

/// Whether the surface counts as shown; false before the first
/// `resolve_effective_visibility` of a record read from a file.
bool is_effectively_visible(const MeshSurface& surface);

/// Decides which surfaces count as shown: when any surface is soloed, those
/// soloed and not muted; otherwise those not muted. Main thread, before the
/// surface builds of the post-action pass.
void resolve_effective_visibility(SurfaceContainer& surfaces);

/// Empties the surface's GPU slot (taking its write lock, waiting for
/// readers) and then, when the surface has a normal map, the normal map's
/// GPU texture, so the next GPU preparation builds them again. A slot whose
/// holder failed is left as it is. Main thread.
void invalidate_gpu(MeshSurface& surface);

}  // namespace core::model::surface
