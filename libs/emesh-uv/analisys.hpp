#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "emesh/mesh/data.hpp"

// Connected parts of a half-edge mesh. Calling thread only.
namespace emesh_uv {

/// Per source triangle t < `triangle_count`: (UV island id, mesh component
/// id). Components are the faces joined across shared edges, islands those
/// joined across edges whose seam flag is clear; both are numbered from 0 in
/// the order of their lowest face. Face f stands for source triangle
/// `face_source_triangle[f]`; a triangle no face stands for keeps
/// (F + t, F + t), F being the face count.
std::vector<std::array<std::uint32_t, 2>> label_islands(const emesh::mesh::TopologyMeshData& data,
                                                        std::span<const std::uint32_t> face_source_triangle,
                                                        std::uint32_t triangle_count);

}  // namespace emesh_uv
