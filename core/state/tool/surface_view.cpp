/*
 * Gathers a surface's source mesh and built query mesh into one set of borrowed spans, and answers
 * per-face questions from them. The factory copies no geometry, so a view is cheap to make but
 * dangles once those arrays move. The face lookups read only source arrays and check their bounds
 * first, returning nothing or zero vectors for a face they cannot resolve.
 */
#include "core/state/tool/surface_view.hpp"

#include <algorithm>
#include <cmath>

#include "core/model/surface/runtime.hpp"

namespace core::state::tool {

SurfaceView SurfaceView::of(const model::MeshSurface& surface) {
  SurfaceView v;
  const model::TriangleMesh& mesh = surface.source_mesh;
  v.source_positions = mesh.positions.span();
  v.source_indices = mesh.indices.span();
  v.source_normals = mesh.normals.span();
  v.source_uvs = mesh.uvs.span();
  v.face_states = surface.source_triangle_states;
  if (const model::SurfaceRuntime* rt = model::surface::find_surface_runtime(surface)) {
    const model::surface::VisibilityQueryMesh& q = rt->visibility_query;
    v.positions = q.query_positions.span();
    v.uvs = q.query_uvs.span();
    v.source_faces = q.source_triangles;
    v.source_barycentrics = q.source_barycentrics;
    v.padding_skirt = q.padding_skirt;
    v.face_islands = rt->triangle_islands.span();
  }
  return v;
}

std::optional<mathlib::IVec2> SurfaceView::face_uv_tile(std::uint32_t face) const {
  const std::size_t c = std::size_t{face} * 3;
  if (c + 2 >= source_uvs.size()) return std::nullopt;
  const Vec2 centre = (source_uvs[c] + source_uvs[c + 1] + source_uvs[c + 2]) * (1.0f / 3.0f);
  // Floor rather than truncation keeps negative tiles apart: a centre at u = -0.25 gives tile -1,
  // where a plain cast would give 0.
  const float u = std::floor(centre.x), v = std::floor(centre.y);
  // Far tiles only come from damaged meshes.
  if (!(std::abs(u) < 1e6f && std::abs(v) < 1e6f)) return std::nullopt;
  // The range test above, which NaN also fails, keeps both casts within what int32 can hold.
  return mathlib::IVec2{static_cast<std::int32_t>(u), static_cast<std::int32_t>(v)};
}

std::array<Vec3, 3> SurfaceView::face_normals(std::uint32_t face) const {
  const std::size_t c = std::size_t{face} * 3;
  if (c + 2 >= source_normals.size()) return {};
  return {source_normals[c], source_normals[c + 1], source_normals[c + 2]};
}

Vec3 SurfaceView::interpolated_normal(std::uint32_t face, Vec2 w) const {
  const std::array<Vec3, 3> n = face_normals(face);
  // The third weight is what the first two leave: w = (0.25, 0.25) gives n[2] a weight of 0.5.
  return mathlib::normalize_or_zero(w.x * n[0] + w.y * n[1] + (1.0f - w.x - w.y) * n[2]);
}

Vec3 SurfaceView::geometric_normal(std::uint64_t face) const {
  // Dividing the size, not multiplying the 64-bit face, means a huge index cannot wrap past the
  // check.
  if (face >= source_indices.size() / 3) return {};
  const std::size_t c = static_cast<std::size_t>(face) * 3;
  const std::uint32_t i0 = source_indices[c], i1 = source_indices[c + 1], i2 = source_indices[c + 2];
  if (std::max({i0, i1, i2}) >= source_positions.size()) return {};
  const Vec3 p0 = source_positions[i0];
  return mathlib::normalize_or_zero(mathlib::cross(source_positions[i1] - p0, source_positions[i2] - p0));
}

}  // namespace core::state::tool
