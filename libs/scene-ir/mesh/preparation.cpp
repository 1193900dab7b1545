#include "scene-ir/mesh/preparation.hpp"

#include "scene-ir/mesh/deduplication.hpp"
#include "scene-ir/mesh/normals.hpp"
#include "scene-ir/mesh/repair.hpp"
#include "scene-ir/mesh/tangents.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Sections: transforms; concatenation; the preparation itself.

namespace scene_ir::mesh {

namespace {

using mathlib::Mat4;
using mathlib::Vec3;
using mathlib::Vec4;

// ---- transforms -------------------------------------------------------------------

// How one placement's transform acts on positions, surface directions
// (tangents) and normals.
struct Placement {
  Mat4 transform;
  // Normals need the inverse transpose of the upper 3x3 part, or they tilt
  // away from the surface under non-uniform scale. The cofactor matrix is that
  // inverse transpose times the determinant; its sign is corrected below and
  // the length does not matter because normals are renormalised. It also stays
  // finite for a singular transform.
  float normal_matrix[3][3];
  // A mirroring transform turns faces inside out unless their winding is
  // reversed, and flips the handedness of tangent frames.
  bool mirrors;

  explicit Placement(const Mat4& m) : transform(m) {
    auto a = [&m](int r, int c) { return m.at(r, c); };
    float cof[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
      }
    float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    mirrors = det < 0;
    float sign = mirrors ? -1.0f : 1.0f;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) normal_matrix[r][c] = cof[r][c] * sign;
  }

  Vec3 position(Vec3 p) const { return mathlib::transform_point(transform, p); }
  Vec3 direction(Vec3 d) const { return mathlib::normalize_or_zero(mathlib::transform_vector(transform, d)); }
  Vec3 normal(Vec3 n) const {
    Vec3 out;
    for (int r = 0; r < 3; ++r) out[r] = normal_matrix[r][0] * n.x + normal_matrix[r][1] * n.y + normal_matrix[r][2] * n.z;
    return mathlib::normalize_or_zero(out);
  }
};

// ---- concatenation ----------------------------------------------------------------

// Appends `add` to `into` following the presence of both: when only one side
// has the array, the other side's share is filled with `fallback`.
template <typename T>
void append_optional(std::optional<std::vector<T>>& into, std::size_t into_count,
                     const std::optional<std::vector<T>>& add, std::size_t add_count, T fallback) {
  if (!into && !add) return;
  if (!into) into.emplace(into_count, fallback);
  if (add) {
    into->insert(into->end(), add->begin(), add->end());
  } else {
    into->insert(into->end(), add_count, fallback);
  }
}

void append_mesh(IrMesh& merged, const IrMesh& m) {
  const std::size_t vertex_base = merged.positions.size();
  const std::size_t corner_base = merged.indices.size();
  const std::size_t face_base = merged.face_sizes.size();
  append_optional(merged.colors, vertex_base, m.colors, m.positions.size(), Vec4{0, 0, 0, 0});
  append_optional(merged.uvs, corner_base, m.uvs, m.indices.size(), mathlib::Vec2{0, 0});
  append_optional(merged.normals, corner_base, m.normals, m.indices.size(), Vec3{0, 0, 0});
  append_optional(merged.tangents, corner_base, m.tangents, m.indices.size(), Vec4{1, 0, 0, 1});
  append_optional(merged.face_materials, face_base, m.face_materials, m.face_sizes.size(), std::uint8_t{0});
  merged.positions.insert(merged.positions.end(), m.positions.begin(), m.positions.end());
  merged.face_sizes.insert(merged.face_sizes.end(), m.face_sizes.begin(), m.face_sizes.end());
  merged.indices.reserve(corner_base + m.indices.size());
  for (std::uint64_t index : m.indices) merged.indices.push_back(index + vertex_base);
}

template <typename T>
void reverse_range(std::optional<std::vector<T>>& list, std::size_t begin, std::size_t end) {
  if (list) std::reverse(list->begin() + begin, list->begin() + end);
}

// Transforms what one placement appended (vertices from `vertex_base`, corners
// from `corner_base`, faces from `face_base`). Returns false when a position
// leaves the finite range.
bool transform_appended(IrMesh& merged, const Placement& placement, std::size_t vertex_base,
                        std::size_t corner_base, std::size_t face_base) {
  for (std::size_t v = vertex_base; v < merged.positions.size(); ++v) {
    merged.positions[v] = placement.position(merged.positions[v]);
    if (!is_finite(merged.positions[v])) return false;
  }
  if (merged.normals)
    for (std::size_t c = corner_base; c < merged.normals->size(); ++c)
      (*merged.normals)[c] = placement.normal((*merged.normals)[c]);
  if (merged.tangents)
    for (std::size_t c = corner_base; c < merged.tangents->size(); ++c) {
      Vec4& t = (*merged.tangents)[c];
      Vec3 d = placement.direction(t.xyz());
      t = {d.x, d.y, d.z, placement.mirrors ? -t.w : t.w};
    }
  if (placement.mirrors) {
    // Keep each face's first corner and walk the rest backwards.
    std::size_t first = corner_base;
    for (std::size_t f = face_base; f < merged.face_sizes.size(); ++f) {
      std::size_t k = merged.face_sizes[f];
      if (k > 2) {
        std::reverse(merged.indices.begin() + first + 1, merged.indices.begin() + first + k);
        reverse_range(merged.uvs, first + 1, first + k);
        reverse_range(merged.normals, first + 1, first + k);
        reverse_range(merged.tangents, first + 1, first + k);
      }
      first += k;
    }
  }
  return true;
}

// A copy of `m` with the normals and tangents that other meshes of the
// scene have and `m` lacks, generated from `m`'s own faces (smooth vertex
// normals; tangents from its UVs). Concatenation would otherwise give those
// corners the placeholders (0, 0, 0) and (1, 0, 0, 1), which later steps
// take for real directions because the merged mesh has the arrays. When a
// mesh's faces cannot carry generated normals (a face below three corners)
// the placeholders stay.
IrMesh with_generated_directions(const IrMesh& m, bool normals, bool tangents) {
  IrMesh out = m;
  if (normals && !out.normals) compute_vertex_normals(out);
  if (tangents && !out.tangents) out.tangents = generate_tangents(out);
  return out;
}

struct MeshSource {
  std::uint64_t first_face;
  std::uint64_t end_face;
  std::string name;
};

}  // namespace

// ---- the preparation ------------------------------------------------------------------

std::expected<IrMesh, MeshPrepareError> prepare_mesh(const scene::IrScene& scene) {
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t mesh_count = scene.meshes.size();
  std::vector<std::uint64_t> first_instance(mesh_count, kNone);
  for (std::uint64_t i = 0; i < scene.instances.size(); ++i) {
    const scene::IrInstance& instance = scene.instances[i];
    if (instance.mesh >= mesh_count) return std::unexpected(MeshPrepareError{std::nullopt, InvalidArrays{}, instance.name});
    if (first_instance[instance.mesh] == kNone) first_instance[instance.mesh] = i;
  }
  struct Place {
    std::uint64_t mesh;
    Mat4 transform;
  };
  std::vector<Place> places;
  places.reserve(mesh_count + scene.instances.size());
  for (std::uint64_t m = 0; m < mesh_count; ++m)
    places.push_back({m, first_instance[m] == kNone ? Mat4::identity() : scene.instances[first_instance[m]].transform});
  for (std::uint64_t i = 0; i < scene.instances.size(); ++i)
    if (first_instance[scene.instances[i].mesh] != i)
      places.push_back({scene.instances[i].mesh, scene.instances[i].transform});

  bool any_normals = false;
  bool any_tangents = false;
  for (const Place& place : places) {
    any_normals |= scene.meshes[place.mesh].normals.has_value();
    any_tangents |= scene.meshes[place.mesh].tangents.has_value();
  }
  // Per mesh, its copy with generated directions, made on its first placement.
  std::vector<std::optional<IrMesh>> completed(mesh_count);

  IrMesh merged;
  std::vector<MeshSource> sources;
  sources.reserve(places.size());
  for (const Place& place : places) {
    const IrMesh& m = scene.meshes[place.mesh];
    auto invalid = [&m] { return std::unexpected(MeshPrepareError{std::nullopt, InvalidArrays{}, m.name}); };
    if (!m.is_valid()) return invalid();
    for (const Vec3& p : m.positions)
      if (!is_finite(p)) return invalid();
    if (!is_finite(place.transform)) return invalid();

    const bool lacks = (any_normals && !m.normals) || (any_tangents && !m.tangents);
    if (lacks && !completed[place.mesh]) completed[place.mesh] = with_generated_directions(m, any_normals, any_tangents);
    const IrMesh& placed = lacks ? *completed[place.mesh] : m;

    const std::uint64_t face_base = merged.face_sizes.size();
    sources.push_back({face_base, face_base + m.face_sizes.size(), m.name});
    const std::size_t vertex_base = merged.positions.size();
    const std::size_t corner_base = merged.indices.size();
    if (sources.size() == 1) {
      merged = placed;
    } else {
      append_mesh(merged, placed);
    }
    if (place.transform != Mat4::identity() &&
        !transform_appended(merged, Placement(place.transform), vertex_base, corner_base, face_base))
      return invalid();
  }

  merge_vertices(merged);
  auto repaired = repair_faces(merged);
  if (!repaired) {
    const FaceRepairError& e = repaired.error();
    for (const MeshSource& source : sources)
      if (e.face >= source.first_face && e.face < source.end_face)
        return std::unexpected(MeshPrepareError{e.face - source.first_face, e.kind, source.name});
    return std::unexpected(MeshPrepareError{e.face, e.kind, merged.name});
  }
  IrMesh out = std::move(*repaired);
  out.name = mesh_count > 0 ? scene.meshes[0].name : std::string();
  return out;
}

}  // namespace scene_ir::mesh
