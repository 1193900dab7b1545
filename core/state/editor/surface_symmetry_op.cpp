/*
 * Edits a surface's mirror flags and its two symmetry frames, each operation being a lambda run
 * inside one shared scene step that is pushed or dropped by the lambda's result. The 3D frame
 * keeps its axes in columns 0 to 2 and its origin in column 3; the UV frame keeps its axes in
 * columns 0 and 1 and its origin in column 2. Moving a frame to the selection averages over
 * triangle corners, and a 3D origin moved to a mean also has its axes rebuilt through a
 * quaternion.
 */
#include "core/state/editor/surface_symmetry_op.hpp"

#include <cmath>
#include <optional>

#include "core/state/editor/operation.hpp"

namespace core::state::editor {

using core::model::MeshSurface;
using core::model::SymmetryConfig;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;

namespace {

// The common frame: the scene snapshot, then `change`, which returns false
// when it changed nothing (the snapshot is then dropped).
template <typename Change>
void change_symmetry(EditorContext& ctx, Index surface, std::string_view label, Change change) {
  auto step = begin_scene_step(ctx, label);
  auto& surfaces = ctx.model.surfaces.surfaces;
  // The index is tested first, so `change` runs only on an existing surface. The lambdas below
  // return false only before their first write, so a dropped step goes with an unchanged model.
  if (surface >= surfaces.size() || !change(surfaces[surface])) return std::move(step).drop();
  std::move(step).push(ctx);
}

// The corners of the selected triangles: for each whose selected byte is
// not 0, `add(corner index 3t + k)` for k = 0, 1, 2; the number of corners
// added. Triangles past the mesh's corners are not looked at.
template <typename Add>
std::size_t for_selected_corners(const MeshSurface& s, Add add) {
  // The shorter length wins: with 5 states and 4 triangles only 4 are visited, and a triangle
  // without a state counts as unselected.
  const std::size_t triangles = std::min(s.source_triangle_states.size(), s.source_mesh.triangle_count());
  std::size_t corners = 0;
  for (std::size_t t = 0; t < triangles; ++t) {
    if (s.source_triangle_states[t].selected == 0) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      // Only accepted corners count, so the divisor matches the sum: two selected triangles with
      // one rejected corner give 5, not 6.
      if (add(3 * t + k)) ++corners;
    }
  }
  return corners;
}

}  // namespace

Mat4 frame_from_rotation_and_origin(const Mat4& frame, Vec3 origin) {
  // mij: column i, row j.
  const auto m = [&](int i, int j) { return frame.cols[i][j]; };
  const float m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
  const float m10 = m(1, 0), m11 = m(1, 1), m12 = m(1, 2);
  const float m20 = m(2, 0), m21 = m(2, 1), m22 = m(2, 2);
  float x, y, z, w;
  // Each branch first computes the quaternion component whose `t` is 1 plus two terms that are not
  // negative. For finite entries `t` is thus at least 1, and the root and the division stay
  // defined.
  if (m22 <= 0.0f) {
    const float dif10 = m11 - m00;
    if (dif10 <= 0.0f) {
      const float t = 1.0f - m22 - dif10;
      const float s = 0.5f / std::sqrt(t);
      x = t * s, y = (m01 + m10) * s, z = (m02 + m20) * s, w = (m12 - m21) * s;
    } else {
      const float t = 1.0f - m22 + dif10;
      const float s = 0.5f / std::sqrt(t);
      x = (m01 + m10) * s, y = t * s, z = (m12 + m21) * s, w = (m20 - m02) * s;
    }
  } else {
    // A quarter turn about Z has m01 = 1, m10 = -1, m22 = 1 and a sum of 0: t = 2, s = 0.354, so z
    // = w = 0.707 and x = y = 0.
    const float sum10 = m11 + m00;
    if (sum10 <= 0.0f) {
      const float t = 1.0f + m22 - sum10;
      const float s = 0.5f / std::sqrt(t);
      x = (m02 + m20) * s, y = (m12 + m21) * s, z = t * s, w = (m01 - m10) * s;
    } else {
      const float t = 1.0f + m22 + sum10;
      const float s = 0.5f / std::sqrt(t);
      x = (m12 - m21) * s, y = (m20 - m02) * s, z = (m01 - m10) * s, w = t * s;
    }
  }
  // The quaternion has length 1 only when the block was a pure rotation. An unrotated block with 2
  // on its diagonal gives x = y = z = 0 and so comes out as the plain axes.
  Mat4 out;
  out.cols[0] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f};
  out.cols[1] = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f};
  out.cols[2] = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
  out.cols[3] = {origin.x, origin.y, origin.z, 1.0f};
  return out;
}

void set_symmetry(EditorContext& ctx, Index surface, std::uint8_t axis, bool enabled) {
  change_symmetry(ctx, surface, "history.surface.set_symmetry", [&](MeshSurface& s) {
    if (axis > 2) return false;
    s.symmetry.axis[axis] = enabled;
    return true;
  });
}

void set_uv_symmetry(EditorContext& ctx, Index surface, std::uint8_t axis, bool enabled) {
  change_symmetry(ctx, surface, "history.surface.set_uv_symmetry", [&](MeshSurface& s) {
    // The UV frame has two axes, so 2, valid for the 3D flags, is refused before it can index
    // `uv_axis`.
    if (axis > 1) return false;
    s.symmetry.uv_axis[axis] = enabled;
    return true;
  });
}

void clear_symmetry_translation(EditorContext& ctx, Index surface) {
  change_symmetry(ctx, surface, "history.surface.clear_symmetry_translation", [](MeshSurface& s) {
    auto& frame = s.symmetry.local_space;
    // Resets the bottom row to 0, 0, 0, 1 together with the origin, leaving the x, y and z of the
    // axes alone.
    for (int c = 0; c < 3; ++c) frame.cols[c].w = 0.0f;
    frame.cols[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return true;
  });
}

void clear_symmetry_rotation(EditorContext& ctx, Index surface) {
  change_symmetry(ctx, surface, "history.surface.clear_symmetry_rotation", [](MeshSurface& s) {
    auto& frame = s.symmetry.local_space;
    frame.cols[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    frame.cols[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    frame.cols[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    frame.cols[3].w = 1.0f;
    return true;
  });
}

void center_symmetry_origin(EditorContext& ctx, Index surface) {
  change_symmetry(ctx, surface, "history.surface.center_symmetry_origin", [](MeshSurface& s) {
    const auto& positions = s.source_mesh.positions;
    // With no positions the mean would divide by zero and put NaN into the frame.
    if (positions.empty()) return false;
    Vec3 sum;
    for (const Vec3& p : positions.span()) sum += p;
    const Vec3 centre = sum / static_cast<float>(positions.size());
    s.symmetry.local_space = frame_from_rotation_and_origin(s.symmetry.local_space, centre);
    return true;
  });
}

void translate_symmetry_to_selection(EditorContext& ctx, Index surface) {
  change_symmetry(ctx, surface, "history.surface.translate_symmetry_to_selection", [](MeshSurface& s) {
    const auto& positions = s.source_mesh.positions;
    const auto& indices = s.source_mesh.indices;
    Vec3 sum;
    // Shared vertices weigh more here than in `center_symmetry_origin`: two selected triangles
    // sharing an edge at x = 0, with their other vertices at x = 3, give 6 / 6 = 1, where the mean
    // over the vertices is 6 / 4 = 1.5.
    const std::size_t corners = for_selected_corners(s, [&](std::size_t corner) {
      const std::uint32_t vertex = indices[corner];
      // A damaged mesh's stray index adds nothing.
      if (vertex >= positions.size()) return false;
      sum += positions[vertex];
      return true;
    });
    // Also reached when every selected corner had a stray index.
    if (corners == 0) return false;
    s.symmetry.local_space =
        frame_from_rotation_and_origin(s.symmetry.local_space, sum / static_cast<float>(corners));
    return true;
  });
}

void set_uv_symmetry_rotation(EditorContext& ctx, Index surface, float degrees) {
  change_symmetry(ctx, surface, "history.surface.set_symmetry_rotation", [&](MeshSurface& s) {
    // The factor is pi / 180. 90 degrees gives axes of about (0, 1) and (-1, 0), turning U towards
    // V.
    const float a = degrees * 0.017453292f;
    const float sin_a = std::sin(a);
    const float cos_a = std::cos(a);
    s.symmetry.uv_local_space.cols[0] = {cos_a, sin_a, 0.0f};
    s.symmetry.uv_local_space.cols[1] = {-sin_a, cos_a, 0.0f};
    return true;
  });
}

void clear_uv_symmetry_rotation(EditorContext& ctx, Index surface) {
  change_symmetry(ctx, surface, "history.surface.clear_uv_symmetry_rotation", [](MeshSurface& s) {
    // The rotation by zero degrees, the sign of -sin 0 kept.
    s.symmetry.uv_local_space.cols[0] = {1.0f, 0.0f, 0.0f};
    // -0 compares equal to 0 but has other bits; this matches what `set_uv_symmetry_rotation`
    // stores for 0 degrees.
    s.symmetry.uv_local_space.cols[1] = {-0.0f, 1.0f, 0.0f};
    return true;
  });
}

void clear_uv_symmetry_translation(EditorContext& ctx, Index surface) {
  change_symmetry(ctx, surface, "history.surface.clear_uv_symmetry_translation", [](MeshSurface& s) {
    s.symmetry.uv_local_space.cols[2] = {0.0f, 0.0f, 1.0f};
    return true;
  });
}

void translate_uv_symmetry_to_selection(EditorContext& ctx, Index surface) {
  change_symmetry(ctx, surface, "history.surface.translate_uv_symmetry_to_selection", [](MeshSurface& s) {
    const auto& uvs = s.source_mesh.uvs;
    Vec2 sum;
    const std::size_t corners = for_selected_corners(s, [&](std::size_t corner) {
      // UVs are read by corner number, not through the vertex indices. A mesh without UVs
      // therefore accepts no corner and the step is dropped.
      if (corner >= uvs.size()) return false;
      sum = sum + uvs[corner];
      return true;
    });
    if (corners == 0) return false;
    const float n = static_cast<float>(corners);
    // Only the origin column is replaced; unlike the 3D case, the axes are not rebuilt.
    s.symmetry.uv_local_space.cols[2] = {sum.x / n, sum.y / n, 1.0f};
    return true;
  });
}

}  // namespace core::state::editor
