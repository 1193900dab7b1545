#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/model/mesh_surface.hpp"
#include "mathlib/vec.hpp"

// The arrays of a surface that painting reads, taken once per job from the
// surface and its built run-time state. Borrowed: valid while the surface
// and its run-time state stay unchanged (the stroke keeps them so until its
// worker has been joined). Read-only; any thread.
namespace core::state::tool {

using mathlib::Vec2;
using mathlib::Vec3;

/// A surface as the brush paints it: the painted triangles (the query mesh's
/// small UV triangles, each mapped back onto a source face) and the source
/// mesh's faces, states and topology.
struct SurfaceView {
  // Painted triangles: triangle k has corners 3k .. 3k + 2.
  std::span<const Vec3> positions;
  std::span<const Vec2> uvs;
  /// Per painted triangle: its source face.
  std::span<const std::uint32_t> source_faces;
  /// Per painted corner: the weights of the source face's first two
  /// vertices at that corner.
  std::span<const Vec2> source_barycentrics;
  /// Per painted triangle: 1 for a piece of the padding skirt (the strip
  /// beyond a UV island's border); empty when the surface has no skirt.
  std::span<const std::uint8_t> padding_skirt;

  // Source faces: face f has corners 3f .. 3f + 2.
  std::span<const Vec3> source_positions;
  std::span<const std::uint32_t> source_indices;
  /// Per source corner.
  std::span<const Vec3> source_normals;
  std::span<const Vec2> source_uvs;
  std::span<const model::TriangleState> face_states;
  /// Per source face: (UV island, connected element).
  std::span<const std::array<std::uint32_t, 2>> face_islands;

  /// The view of `surface`; a surface not built yet has no painted
  /// triangles and no topology.
  static SurfaceView of(const model::MeshSurface& surface);

  /// Number of painted triangles.
  std::size_t triangle_count() const { return std::min(source_faces.size(), positions.size() / 3); }
  /// Whether painted triangle `k` has all its arrays (callers pass only the
  /// surface's own triangles; a damaged surface is skipped, not read past).
  bool has_triangle(std::size_t k) const {
    return k < triangle_count() && 3 * k + 2 < uvs.size() && 3 * k + 2 < source_barycentrics.size();
  }
  /// Whether painted triangle `k` belongs to the padding skirt rather than
  /// to the surface itself.
  bool is_skirt(std::size_t k) const { return k < padding_skirt.size() && padding_skirt[k] != 0; }
  /// The repetition of the texture that source face `face` lies in: the
  /// whole parts of its UV centre (0, 0 for UVs in [0, 1)); none when the
  /// mesh has no UVs there or they are not finite.
  std::optional<mathlib::IVec2> face_uv_tile(std::uint32_t face) const;
  /// The three UV corners of painted triangle `k` (which must exist).
  std::array<Vec2, 3> triangle_uvs(std::size_t k) const { return {uvs[3 * k], uvs[3 * k + 1], uvs[3 * k + 2]}; }

  /// The three vertex normals of source face `face`; zero vectors when the
  /// mesh has none there.
  std::array<Vec3, 3> face_normals(std::uint32_t face) const;
  /// normalise(w0 N0 + w1 N1 + (1 - w0 - w1) N2) over the face's vertex
  /// normals (zero when degenerate).
  Vec3 interpolated_normal(std::uint32_t face, Vec2 w) const;
  /// normalise((P1 - P0) x (P2 - P0)) of source face `face` (zero when
  /// degenerate or missing).
  Vec3 geometric_normal(std::uint64_t face) const;
};

}  // namespace core::state::tool
