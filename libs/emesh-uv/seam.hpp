#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "emesh/mesh/data.hpp"
#include "emesh/mesh/topology.hpp"
#include "mathlib/vec.hpp"

// UV seams of a half-edge mesh and the UV mesh built from them. Every
// routine reads or changes one mesh owned by the calling thread; the seam
// passes spread their work over oneTBB's pool and give the same flags
// whatever the number of threads.
namespace emesh_uv {

using emesh::mesh::HalfEdgeTopology;
using emesh::mesh::TopologyMeshData;

/// Sets the seam flag of every edge between two faces whose UVs do not join:
/// first where the two faces' UVs at either end of the edge are more than
/// 1e-3 apart (squared distance above 1e-6), then, among the edges still
/// clear, where the faces' signed UV areas have opposite signs (a mirrored
/// neighbour; a zero area never counts). Border edges stay clear.
void mark_uv_seams(TopologyMeshData& data);

/// Twice the signed UV area of the loop starting at half-edge `start`
/// (positive counter-clockwise), summed as a fan from its first corner over
/// at most six corners; 0 for loops of fewer than three.
float loop_uv_area2(const TopologyMeshData& data, std::uint32_t start);

/// Runs of UV-continuous face corners around each vertex.
struct CornerWedges {
  /// Per wedge: (first incoming half-edge, corner count).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> wedges;
  /// Per vertex: (first wedge, wedge count); its wedges are consecutive.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> vertex_wedges;
  /// Per half-edge: the wedge of the face corner at its target (0 on border
  /// half-edges).
  std::vector<std::uint32_t> halfedge_wedge;
};

/// Splits the face corners around every vertex into wedges: walking around
/// the vertex from the corner after a border gap or a seam (any corner when
/// there is neither), a seam edge or a border gap between two corners starts
/// a new wedge.
CornerWedges corner_wedges(const TopologyMeshData& data);

/// One border edge of a UV island: its UV end points, the first incoming
/// half-edge of the wedge at its end, and the source triangle it extends.
struct UvSegment {
  mathlib::Vec2 start;
  mathlib::Vec2 end;
  std::uint32_t halfedge = 0;
  std::uint32_t source = 0;
};

/// Half the signed UV area of the face beside the first segment's half-edge
/// (its twin's face when the half-edge is on the border); 0 without
/// segments or without such a face.
float face_uv_signed_area(const TopologyMeshData& data, std::span<const UvSegment> segments);

/// Per segment, `orientation` times its unit right-hand normal (dy, -dx) /
/// |d|; (0, 0) for a segment of length 1e-10 or less.
std::vector<mathlib::Vec2> uv_segment_normals(std::span<const UvSegment> segments, float orientation);

/// The mesh of the UV layout: vertex w is wedge w, at the UV of the wedge's
/// first corner (z = 0); its faces are the mesh's faces over their wedges,
/// so its borders run along mesh borders and both sides of every seam.
struct UvMesh {
  HalfEdgeTopology topology;
  std::vector<mathlib::Vec3> positions;
  /// Per UV-mesh face, the mesh face it was made from (faces the insertion
  /// refuses are missing from the UV mesh).
  std::vector<std::uint32_t> source_face;
};

/// Builds the UV mesh of `data` from its corner wedges.
UvMesh build_uv_mesh(const TopologyMeshData& data, const CornerWedges& wedges);

}  // namespace emesh_uv
