#pragma once

// The meshes and keys the mesh preparation benchmark runs on, and the
// unseeded hashes that vertex merging and corner welding used before their
// maps were seeded: the peer the seeded maps are measured against, and the
// hashes the chosen meshes are made to collide in. Built once per program,
// on the calling thread.

#include "scene-ir/mesh/mesh.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mesh_prep_bench {

using scene_ir::mesh::IrMesh;

/// Vertex merging's key: quantised position, then quantised colour (zeros
/// without colours).
using VertexKey = std::array<std::int64_t, 7>;
/// Corner welding's key: the bit patterns of position, normal and texture
/// coordinate, with -0 taken as +0.
using CornerKey = std::array<std::uint32_t, 8>;

/// The unseeded vertex merging hash: FNV-style over the seven words, each
/// multiply followed by a shift-xor.
struct UnseededVertexHash {
  std::size_t operator()(const VertexKey& key) const;
};

/// The unseeded corner welding hash: FNV-1a over the eight 32-bit words.
struct UnseededCornerHash {
  std::size_t operator()(const CornerKey& key) const;
};

/// A wavy height field of side x side quads, two triangles each, with a
/// normal and a texture coordinate on every corner (equal at the corners of
/// one grid point). With `split_corners` every triangle has three vertices
/// of its own, as STL and many FBX and glTF files give them; without, one
/// vertex per grid point, as OBJ gives them.
IrMesh wavy_grid(int side, bool split_corners);

/// A mesh of `count` corners (a multiple of 3), one vertex each, without
/// colours, whose positions are all different but whose vertex merging keys
/// fall into one bucket of an unseeded map reserved for `count` keys.
IrMesh colliding_vertex_mesh(std::size_t count);

/// A mesh of `count` corners (a multiple of 3), one vertex each, with the
/// same normal and texture coordinate everywhere, whose positions are all
/// different but whose corner welding keys all have one unseeded hash.
IrMesh colliding_corner_mesh(std::size_t count);

/// The large grid's side: 700 x 700 quads, 980,000 triangles, 2,940,000
/// corners (2,940,000 vertices with split corners, 491,401 without).
inline constexpr int kGridSide = 700;

/// The corner counts of the chosen meshes: time against count shows whether
/// welding them stays linear.
inline constexpr std::int64_t kChosenCounts[] = {3000, 6000, 12000};

/// `wavy_grid(kGridSide, split_corners)`, made on first use.
const IrMesh& large_grid(bool split_corners);

/// `colliding_vertex_mesh(count)` and `colliding_corner_mesh(count)`, made on
/// first use.
const IrMesh& chosen_vertex_mesh(std::size_t count);
const IrMesh& chosen_corner_mesh(std::size_t count);

/// The vertex merging key of every corner, in corner order, as
/// `merge_vertices` builds them.
std::vector<VertexKey> vertex_keys(const IrMesh& mesh);

/// The corner welding key of every corner of a triangle mesh with normals
/// and texture coordinates, in corner order, as the tangent generation
/// builds them; corners with a NaN are left out.
std::vector<CornerKey> corner_keys(const IrMesh& mesh);

}  // namespace mesh_prep_bench
