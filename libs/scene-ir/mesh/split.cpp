#include "scene-ir/mesh/split.hpp"

#include <array>
#include <cstdio>
#include <limits>
#include <string>

namespace scene_ir::mesh {
namespace {

template <typename T>
std::size_t length_of(const std::optional<std::vector<T>>& list) {
  return list ? list->size() : 0;
}

template <typename T>
const char* present(const std::optional<std::vector<T>>& list) {
  return list && !list->empty() ? "true" : "false";
}

void print_summary(const IrMesh& m) {
  const std::string first = "Mesh '" + m.name + "': " + std::to_string(m.positions.size()) + " vertices, " +
                            std::to_string(m.face_sizes.size()) + " faces, UVs: " + present(m.uvs) +
                            ", Materials: " + present(m.face_materials) + ", Normals: " + present(m.normals) +
                            ", Tangents: " + present(m.tangents) + "\n";
  const std::string second = "  Positions: " + std::to_string(m.positions.size()) +
                             ", Indices: " + std::to_string(m.indices.size()) +
                             ", Face Sizes: " + std::to_string(m.face_sizes.size()) +
                             ", Colors: " + std::to_string(length_of(m.colors)) +
                             ", Materials: " + std::to_string(length_of(m.face_materials)) +
                             ", UVs: " + std::to_string(length_of(m.uvs)) +
                             ", Normals: " + std::to_string(length_of(m.normals)) +
                             ", Tangents: " + std::to_string(length_of(m.tangents)) + "\n";
  std::fputs((first + second).c_str(), stdout);
}

template <typename T>
void append_corners(const std::optional<std::vector<T>>& from, std::optional<std::vector<T>>& to, std::size_t first,
                    std::size_t count) {
  if (from) to->insert(to->end(), from->begin() + first, from->begin() + first + count);
}

}  // namespace

std::vector<IrMesh> split_by_material(const IrMesh& mesh) {
  if (!mesh.face_materials || mesh.face_materials->empty() || !mesh.is_valid()) return {mesh};
  const std::vector<std::uint8_t>& materials = *mesh.face_materials;
  std::array<bool, 256> occurs{};
  for (std::uint8_t id : materials) occurs[id] = true;

  std::vector<std::size_t> face_first(mesh.face_sizes.size());
  for (std::size_t f = 0, corner = 0; f < mesh.face_sizes.size(); corner += mesh.face_sizes[f], ++f) {
    face_first[f] = corner;
  }

  std::vector<IrMesh> parts;
  constexpr std::uint64_t kUnused = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> new_index(mesh.positions.size(), kUnused);
  for (unsigned id = 0; id < occurs.size(); ++id) {
    if (!occurs[id]) continue;
    IrMesh part;
    if (mesh.uvs) part.uvs.emplace();
    if (mesh.normals) part.normals.emplace();
    if (mesh.tangents) part.tangents.emplace();
    if (mesh.colors) part.colors.emplace();
    part.face_materials.emplace();
    std::vector<std::uint64_t> used;  // old vertex ids in order of first use
    for (std::size_t f = 0; f < mesh.face_sizes.size(); ++f) {
      if (materials[f] != id) continue;
      const std::size_t first = face_first[f];
      const std::size_t size = mesh.face_sizes[f];
      part.face_sizes.push_back(mesh.face_sizes[f]);
      part.face_materials->push_back(static_cast<std::uint8_t>(id));
      for (std::size_t c = first; c < first + size; ++c) {
        const std::uint64_t v = mesh.indices[c];
        if (new_index[v] == kUnused) {
          new_index[v] = used.size();
          used.push_back(v);
        }
        part.indices.push_back(new_index[v]);
      }
      append_corners(mesh.uvs, part.uvs, first, size);
      append_corners(mesh.normals, part.normals, first, size);
      append_corners(mesh.tangents, part.tangents, first, size);
    }
    part.positions.reserve(used.size());
    for (std::uint64_t v : used) {
      part.positions.push_back(mesh.positions[v]);
      if (mesh.colors) part.colors->push_back((*mesh.colors)[v]);
      new_index[v] = kUnused;
    }
    if (part.face_sizes.empty()) continue;
    if (part.is_valid()) print_summary(part);
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace scene_ir::mesh
