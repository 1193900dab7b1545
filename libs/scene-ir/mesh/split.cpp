/*
 * Cuts a mesh into one part per material id and prints a summary of the parts to standard output.
 * One pass marks which ids occur and another turns face sizes into corner offsets; then each id
 * rescans all faces and gathers its own. Per-corner lists are copied as ranges, while positions
 * and colours follow a vertex renumbering. The renumbering table is shared by all parts and has to
 * be back in its unused state before the next id starts.
 */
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

// A list that exists but is empty also prints "false".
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

// Does no range check: first + count must not exceed the length of `from`. An absent list leaves
// `to` empty, which list_like later turns back into an absent one.
template <typename T>
void append_corners(const std::optional<std::vector<T>>& from, std::vector<T>& to, std::size_t first,
                    std::size_t count) {
  if (from) to.insert(to.end(), from->begin() + first, from->begin() + first + count);
}

// A part's list of what the mesh has a list of, none where it has none.
template <typename T>
std::optional<std::vector<T>> list_like(const std::optional<std::vector<T>>& of, std::vector<T> gathered) {
  if (!of) return std::nullopt;
  return gathered;
}

}  // namespace

std::vector<IrMesh> split_by_material(const IrMesh& mesh) {
  if (!mesh.face_materials || mesh.face_materials->empty() || !mesh.is_valid()) return {mesh};
  const std::vector<std::uint8_t>& materials = *mesh.face_materials;
  // One slot for each value a uint8_t can hold, so no id can index outside it.
  std::array<bool, 256> occurs{};
  for (std::uint8_t id : materials) occurs[id] = true;

  std::vector<std::size_t> face_first(mesh.face_sizes.size());
  // Running sum of the sizes: faces of 4, 3 and 3 corners start at 0, 4 and 7. The corner step
  // must come before ++f, as it adds the size of the face just recorded.
  for (std::size_t f = 0, corner = 0; f < mesh.face_sizes.size(); corner += mesh.face_sizes[f], ++f) {
    face_first[f] = corner;
  }

  std::vector<IrMesh> parts;
  constexpr std::uint64_t kUnused = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> new_index(mesh.positions.size(), kUnused);
  // The counter is wider than uint8_t because it has to reach 256 to end the loop.
  for (unsigned id = 0; id < occurs.size(); ++id) {
    if (!occurs[id]) continue;
    IrMesh part;
    // The optional lists are gathered in plain vectors and handed over
    // whole: g++ 12 with UBSan takes an optional vector filled in place for
    // one read uninitialised (-Wmaybe-uninitialized).
    std::vector<mathlib::Vec2> uvs;
    std::vector<mathlib::Vec3> normals;
    std::vector<mathlib::Vec4> tangents;
    std::vector<mathlib::Vec4> colors;
    std::vector<std::uint8_t> face_materials;
    std::vector<std::uint64_t> used;  // old vertex ids in order of first use
    for (std::size_t f = 0; f < mesh.face_sizes.size(); ++f) {
      if (materials[f] != id) continue;
      const std::size_t first = face_first[f];
      const std::size_t size = mesh.face_sizes[f];
      part.face_sizes.push_back(mesh.face_sizes[f]);
      face_materials.push_back(static_cast<std::uint8_t>(id));
      for (std::size_t c = first; c < first + size; ++c) {
        const std::uint64_t v = mesh.indices[c];
        // The first sight of a vertex gives it the next free number: corners 7, 2, 7, 5 become 0,
        // 1, 0, 2 and `used` ends as 7, 2, 5.
        if (new_index[v] == kUnused) {
          new_index[v] = used.size();
          used.push_back(v);
        }
        part.indices.push_back(new_index[v]);
      }
      append_corners(mesh.uvs, uvs, first, size);
      append_corners(mesh.normals, normals, first, size);
      append_corners(mesh.tangents, tangents, first, size);
    }
    part.positions.reserve(used.size());
    for (std::uint64_t v : used) {
      part.positions.push_back(mesh.positions[v]);
      // Colours are looked up by vertex, not by corner, so they are gathered here beside the
      // positions.
      if (mesh.colors) colors.push_back((*mesh.colors)[v]);
      // Clears just the entries this part touched; a leftover number would make the next part
      // point at vertices it never stored.
      new_index[v] = kUnused;
    }
    part.uvs = list_like(mesh.uvs, std::move(uvs));
    part.normals = list_like(mesh.normals, std::move(normals));
    part.tangents = list_like(mesh.tangents, std::move(tangents));
    part.colors = list_like(mesh.colors, std::move(colors));
    part.face_materials = std::move(face_materials);
    if (part.face_sizes.empty()) continue;
    // Validity decides only whether the summary is printed; the part is returned either way.
    if (part.is_valid()) print_summary(part);
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace scene_ir::mesh
