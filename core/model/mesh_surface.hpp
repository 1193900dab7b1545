#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/object_serial.hpp"
#include "core/model/runtime_cell.hpp"
#include "core/model/shared_array.hpp"
#include "mathlib/vec.hpp"

// The stored records of the paintable surfaces. What a surface derives from
// them when it is built (topology, seams, expanded geometry, hierarchy, GPU
// buffers) hangs off `MeshSurface::runtime`, filled by the surface build.
namespace core::model {

/// A surface's source mesh. Each array is shared and never changes once
/// made. Triangle t uses indices 3t, 3t + 1, 3t + 2 into `positions`; the
/// per-corner arrays (`uvs`, `normals`, `tangents`) hold corners 3t .. 3t + 2
/// of triangle t.
struct TriangleMesh {
  SharedArray<mathlib::Vec3> positions;
  SharedArray<std::uint32_t> indices;
  SharedArray<mathlib::Vec2> uvs;
  SharedArray<mathlib::Vec3> normals;
  /// Direction and handedness (w).
  SharedArray<mathlib::Vec4> tangents;

  /// indices / 3.
  std::size_t triangle_count() const { return indices.size() / 3; }

  friend bool operator==(const TriangleMesh&, const TriangleMesh&) = default;
};

/// The GPU texture and views of a normal map (defined by core/render).
struct NormalMapGpu;

/// A surface's normal map: three bytes R, G, B per pixel, row by row.
/// Stored fields in stored order.
struct NormalMapData {
  SharedArray<std::uint8_t> pixels;
  /// Width (x) and height (y).
  mathlib::UVec2 resolution;
  /// Absent until core/render uploads it.
  RuntimeCell<NormalMapGpu> gpu;

  friend bool operator==(const NormalMapData&, const NormalMapData&) = default;
};

/// The mirror symmetry of a surface. Stored fields in stored order.
struct SymmetryConfig {
  /// The symmetry frame: the first three columns are the mirror axes, the
  /// fourth the origin.
  mathlib::Mat4 local_space;
  /// Mirroring along the local X, Y, Z axes.
  std::array<bool, 3> axis{true, false, false};
  /// Mirroring along U and V.
  std::array<bool, 2> uv_axis{false, false};
  /// The UV-space symmetry frame.
  mathlib::Mat3 uv_local_space;

  friend bool operator==(const SymmetryConfig&, const SymmetryConfig&) = default;
};

/// The two state bytes of a triangle as documents store them.
struct TriangleState {
  std::uint8_t selected = 1;  // non-zero: selected
  std::uint8_t visible = 1;   // zero: hidden

  friend bool operator==(TriangleState, TriangleState) = default;
};
static_assert(sizeof(TriangleState) == 2);

/// What the surface build derives from a `MeshSurface` (defined by the
/// surface build).
struct SurfaceRuntime;

/// A paintable part of the model. Stored fields in stored order.
struct MeshSurface {
  std::string name;
  TriangleMesh source_mesh;
  /// One per triangle of `source_mesh`.
  std::vector<TriangleState> source_triangle_states;
  std::optional<NormalMapData> normal_map;
  /// Index into the model's texture sets.
  std::optional<std::size_t> texture_set_idx;
  SymmetryConfig symmetry;
  bool visibility_mute = false;
  bool visibility_solo = false;

  /// The surface's identity in memory (never stored): the key of its rows.
  ObjectSerial serial;

  /// The derived state; absent means everything is still to be built.
  RuntimeCell<SurfaceRuntime> runtime;

  /// A surface over `mesh`: empty name, no texture set, no normal map, the
  /// default symmetry, neither muted nor soloed, every triangle selected and
  /// visible. Any thread.
  static MeshSurface make(TriangleMesh mesh);

  friend bool operator==(const MeshSurface&, const MeshSurface&) = default;
};

/// The model's surfaces.
struct SurfaceContainer {
  std::vector<MeshSurface> surfaces;
  std::optional<std::size_t> active_surface_idx;

  /// Not stored: the flat surface on which UV panels paint, with its own
  /// texture-set link and symmetry. Replacing the model by an empty one
  /// resets it.
  MeshSurface uv_plane;

  friend bool operator==(const SurfaceContainer&, const SurfaceContainer&) = default;
};

}  // namespace core::model
