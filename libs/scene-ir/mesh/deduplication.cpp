#include "scene-ir/mesh/deduplication.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "mathlib/data/weld_map.hpp"
#include "support/saturating.hpp"

namespace scene_ir::mesh {

std::int64_t quantize_coordinate(float x) {
  // The product is rounded to f32 before it is rounded to an integer, so two
  // coordinates one f32 step apart sometimes share a grid point.
  return support::saturating_cast<std::int64_t>(std::round(x * 1e9f));
}

namespace {

// Quantised position, then quantised colour (zeros when the mesh has none:
// every key of one call then lacks the colour part alike).
using VertexKey = std::array<std::int64_t, 7>;

}  // namespace

void merge_vertices(IrMesh& mesh) {
  // The positions come from files: a seeded hash keeps them from choosing
  // keys that collide.
  mathlib::data::WeldMap<VertexKey> numbers;
  numbers.reserve(mesh.positions.size());
  std::vector<mathlib::Vec3> positions;
  std::optional<std::vector<mathlib::Vec4>> colors;
  if (mesh.colors) colors.emplace();
  for (std::uint64_t& index : mesh.indices) {
    const mathlib::Vec3& p = mesh.positions[index];
    VertexKey key{quantize_coordinate(p.x), quantize_coordinate(p.y), quantize_coordinate(p.z), 0, 0, 0, 0};
    if (mesh.colors) {
      const mathlib::Vec4& c = (*mesh.colors)[index];
      for (int i = 0; i < 4; ++i) key[3 + i] = quantize_coordinate(c[i]);
    }
    auto [it, inserted] = numbers.try_emplace(key, positions.size());
    if (inserted) {
      positions.push_back(p);
      if (colors) colors->push_back((*mesh.colors)[index]);
    }
    index = it->second;
  }
  mesh.positions = std::move(positions);
  mesh.colors = std::move(colors);
}

}  // namespace scene_ir::mesh
