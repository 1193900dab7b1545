/*
 * Converts between nested face lists, which are easy to write and compare in a test, and the flat
 * face_sizes and indices arrays of a mesh.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mathlib/vec.hpp"
#include "scene-ir/mesh/mesh.hpp"

// Small meshes built in code for the mesh step tests.
namespace scene_ir::test {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using mesh::IrMesh;

using Faces = std::vector<std::vector<std::uint64_t>>;

// Checks nothing, so tests can also build broken meshes, such as one with an index past the
// positions.
inline IrMesh make_mesh(std::vector<Vec3> positions, const Faces& faces, const char* name = "mesh") {
  IrMesh m;
  m.name = name;
  m.positions = std::move(positions);
  for (const auto& f : faces) {
    m.face_sizes.push_back(static_cast<std::uint16_t>(f.size()));
    m.indices.insert(m.indices.end(), f.begin(), f.end());
  }
  return m;
}

inline Faces faces_of(const IrMesh& m) {
  Faces out;
  std::size_t c = 0;
  // The sizes must not add up to more than the index count, as no bounds are checked here.
  for (std::uint16_t k : m.face_sizes) {
    out.emplace_back(m.indices.begin() + c, m.indices.begin() + c + k);
    c += k;
  }
  return out;
}

// Unit cube, outward-facing counter-clockwise quads.
inline IrMesh cube() {
  return make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                   {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}}, "Cube");
}

}  // namespace scene_ir::test
