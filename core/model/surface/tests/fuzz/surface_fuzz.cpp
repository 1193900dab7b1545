// libFuzzer entry for the surface build over meshes a damaged document can
// hold: arrays of any lengths, indices anywhere, UVs and positions that are
// degenerate, stacked, mirrored or not numbers. The build must either refuse
// the mesh with an error or build it; it must never read past an array.
//
// Input: byte 0 shortens arrays (bit 0 UVs, 1 normals, 2 tangents, 3 triangle
// states, 4 makes the index count not whole triangles) and bit 5 hides every
// third triangle; byte 1 is the vertex count (at most 255); then per vertex
// three bytes of position; the rest are corners, two bytes each: the vertex
// index (any value up to 255, so some are out of range) and a UV cell.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"

namespace {

using core::model::SharedArray;
using core::model::TriangleMesh;
using core::model::TriangleState;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

float unit(std::uint8_t b) { return static_cast<float>(b) / 16.0f - 8.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t vertex_count = std::min<std::size_t>(data[1], (size - 2) / 3);
  std::size_t at = 2;
  std::vector<Vec3> positions;
  for (std::size_t v = 0; v < vertex_count; ++v, at += 3) {
    positions.push_back({unit(data[at]), unit(data[at + 1]), data[at + 2] == 255 ? NAN : unit(data[at + 2])});
  }
  std::vector<std::uint32_t> indices;
  std::vector<Vec2> uvs;
  for (; at + 1 < size && indices.size() < 3 * 2048; at += 2) {
    indices.push_back(data[at]);
    const std::uint8_t cell = data[at + 1];
    uvs.push_back({static_cast<float>(cell & 15) / 8.0f, static_cast<float>(cell >> 4) / 8.0f});
  }
  if (!(flags & 16)) indices.resize(indices.size() / 3 * 3);
  const std::size_t corners = indices.size();
  uvs.resize(flags & 1 ? corners / 2 : corners);
  std::vector<Vec3> normals((flags & 2) ? corners / 2 : corners, Vec3{0, 0, 1});
  std::vector<Vec4> tangents((flags & 4) ? corners / 3 : corners, Vec4{1, 0, 0, 1});

  TriangleMesh mesh;
  mesh.positions = SharedArray<Vec3>(std::move(positions));
  mesh.indices = SharedArray<std::uint32_t>(std::move(indices));
  mesh.uvs = SharedArray<Vec2>(std::move(uvs));
  mesh.normals = SharedArray<Vec3>(std::move(normals));
  mesh.tangents = SharedArray<Vec4>(std::move(tangents));
  core::model::MeshSurface surface = core::model::surface::make_surface(std::move(mesh));
  if (flags & 8) surface.source_triangle_states.resize(surface.source_triangle_states.size() / 2);
  if (flags & 32) {
    for (std::size_t t = 0; t < surface.source_triangle_states.size(); t += 3) surface.source_triangle_states[t].visible = 0;
  }

  const auto built = core::model::surface::rebuild_caches(surface, {}, true);
  const core::model::SurfaceRuntime& rt = core::model::surface::surface_runtime(surface);
  // A refused mesh leaves nothing to draw or pick; a built one is consistent.
  if (!built) {
    if (!rt.wire_indices.empty() || !rt.visibility_query.source_triangles.empty()) __builtin_trap();
    return 0;
  }
  const auto& q = rt.visibility_query;
  if (q.query_positions.size() != 3 * q.source_triangles.size() || q.source_barycentrics.size() != q.query_positions.size()) {
    __builtin_trap();
  }
  for (std::uint32_t s : q.source_triangles) {
    if (s >= surface.source_mesh.triangle_count()) __builtin_trap();
  }
  return 0;
}
