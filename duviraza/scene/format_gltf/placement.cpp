#include "duviraza/scene/format_gltf/placement.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "support/reserve_mapped.hpp"

namespace duviraza::scene::gltf {
namespace {

using mathlib::Mat4;
using mathlib::Vec3;
using mathlib::Vec4;

float number_or(const JsonValue* v, float fallback) {
  const auto d = v ? v->as_double() : std::nullopt;
  return d ? static_cast<float>(*d) : fallback;
}

std::vector<GltfNode> read_nodes(const JsonValue& nodes) {
  std::vector<GltfNode> out;
  out.reserve(nodes.size());
  for (const JsonValue& node : nodes.items()) {
    GltfNode n;
    if (const JsonValue* m = node.find("mesh")) n.mesh = m->as_unsigned();
    n.local = gltf_node_local_transform(node);
    if (const JsonValue* children = node.find("children"))
      for (const JsonValue& c : children->items())
        if (auto i = c.as_unsigned()) n.children.push_back(*i);
    if (const JsonValue* name = node.find("name"); name && name->as_string()) n.name = *name->as_string();
    out.push_back(std::move(n));
  }
  return out;
}

// Depth-first walk with an explicit stack, in the same order as a
// recursive walk: a node keeps the transform of the first path reaching it.
void walk_node_transforms(std::uint64_t root, const std::vector<GltfNode>& nodes, std::vector<Mat4>& world,
                          std::vector<bool>& visited) {
  struct Frame {
    std::uint64_t node;
    Mat4 parent;
  };
  std::vector<Frame> stack{{root, Mat4::identity()}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    if (f.node >= nodes.size() || visited[f.node]) continue;
    visited[f.node] = true;
    world[f.node] = f.parent * nodes[f.node].local;
    const auto& children = nodes[f.node].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (*it < nodes.size()) stack.push_back({*it, world[f.node]});
  }
}

// The inverse transpose of the upper-left 3x3 of `w`, as cofactors over the
// determinant (a singular matrix gives non-finite entries, which the
// normalisation turns into zero vectors).
std::array<Vec3, 3> normal_matrix(const Mat4& w, float* det_out) {
  auto a = [&](int r, int c) { return w.at(r, c); };
  const Vec3 c0{a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2),
                a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)};
  const Vec3 c1{a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2), a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0),
                a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)};
  const Vec3 c2{a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2),
                a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)};
  const float det = a(0, 0) * c0.x + a(0, 1) * c0.y + a(0, 2) * c0.z;
  *det_out = det;
  // Rows of the inverse transpose are the cofactor rows divided by det.
  return {c0 / det, c1 / det, c2 / det};
}

Vec3 apply_rows(const std::array<Vec3, 3>& rows, Vec3 v) {
  return {dot(rows[0], v), dot(rows[1], v), dot(rows[2], v)};
}

// How one placement moves a mesh: positions by the world matrix, normals
// and tangent directions by the inverse transpose of its 3x3 part
// (cofactors over the determinant), normalised or zero.
struct GltfTransform {
  Mat4 world;
  std::array<Vec3, 3> normal_rows;  // rows of the inverse transpose
  float determinant = 1;

  explicit GltfTransform(const Mat4& w) : world(w) { normal_rows = normal_matrix(w, &determinant); }
  Vec3 position(Vec3 p) const { return transform_point(world, p); }
  // A normal or a tangent direction.
  Vec3 direction(Vec3 d) const { return normalize_or_zero(apply_rows(normal_rows, d)); }
  // A mirroring placement (negative determinant) reverses the corner order
  // of faces to keep them outward.
  bool mirrors() const { return determinant < 0; }
};

// Reverses the corner order of every face, keeping each face's first corner
// (and every per-corner list with its corners).
void reverse_gltf_winding(IrMesh& mesh) {
  std::size_t start = 0;
  auto reverse_range = [&](auto& list, std::size_t begin, std::size_t count) {
    if (count > 1) std::reverse(list.begin() + static_cast<std::ptrdiff_t>(begin + 1),
                                list.begin() + static_cast<std::ptrdiff_t>(begin + count));
  };
  const std::size_t sizes = mesh.face_sizes.size();
  for (std::size_t f = 0; f < sizes; ++f) {
    const std::size_t n = mesh.face_sizes[f];
    if (start + n > mesh.indices.size()) break;
    reverse_range(mesh.indices, start, n);
    if (mesh.uvs && start + n <= mesh.uvs->size()) reverse_range(*mesh.uvs, start, n);
    if (mesh.normals && start + n <= mesh.normals->size()) reverse_range(*mesh.normals, start, n);
    if (mesh.tangents && start + n <= mesh.tangents->size()) reverse_range(*mesh.tangents, start, n);
    start += n;
  }
}

// A primitive's list for its corners: through the index list from the
// elements (an index past them takes `fallback`).
template <typename T>
std::vector<T> to_corners(const std::vector<T>& list, const std::vector<std::uint64_t>& indices, T fallback) {
  std::vector<T> out;
  support::reserve_mapped(out, indices.size());
  const std::uint64_t n = list.size();
  for (std::uint64_t k : indices) out.push_back(k < n ? list[k] : fallback);
  return out;
}

// The mesh `p` stands for, moved by `t` (none: as converted): positions,
// normals and tangent directions (their elements and defaults, before they
// go to the corners), and the winding of every face when `t` mirrors.
IrMesh finish_gltf_primitive(GltfPrimitive p, const GltfTransform* t) {
  IrMesh mesh = std::move(p.mesh);
  if (t)
    for (Vec3& v : mesh.positions) v = t->position(v);
  const auto tangent = [t](Vec4 v) {
    if (!t) return v;
    const Vec3 d = t->direction(v.xyz());
    return Vec4{d.x, d.y, d.z, v.w};
  };
  if (p.uvs) mesh.uvs = to_corners(*p.uvs, mesh.indices, p.uv_default);
  if (p.normals) {
    if (t)
      for (Vec3& n : *p.normals) n = t->direction(n);
    const Vec3 fallback = t ? t->direction(p.normal_default) : p.normal_default;
    mesh.normals = to_corners(*p.normals, mesh.indices, fallback);
  }
  if (p.tangents) {
    if (t)
      for (Vec4& v : *p.tangents) v = tangent(v);
    mesh.tangents = to_corners(*p.tangents, mesh.indices, tangent(p.tangent_default));
  }
  if (t && t->mirrors()) reverse_gltf_winding(mesh);
  return mesh;
}

}  // namespace

mathlib::Mat4 gltf_node_local_transform(const JsonValue& node) {
  Mat4 m;
  const JsonValue* matrix = node.find("matrix");
  if (matrix && matrix->size() >= 16) {
    for (int i = 0; i < 16; ++i) m.cols[i / 4][i % 4] = number_or(matrix->at(static_cast<std::uint64_t>(i)), i / 4 == i % 4 ? 1.0f : 0.0f);
    return m;
  }
  float t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  if (const JsonValue* v = node.find("translation"); v && v->size() >= 3)
    for (int i = 0; i < 3; ++i) t[i] = number_or(v->at(static_cast<std::uint64_t>(i)), 0.0f);
  if (const JsonValue* v = node.find("rotation"); v && v->size() >= 4)
    for (int i = 0; i < 4; ++i) q[i] = number_or(v->at(static_cast<std::uint64_t>(i)), i == 3 ? 1.0f : 0.0f);
  if (const JsonValue* v = node.find("scale"); v && v->size() >= 3)
    for (int i = 0; i < 3; ++i) s[i] = number_or(v->at(static_cast<std::uint64_t>(i)), 1.0f);
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const Vec3 r0{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y};
  const Vec3 r1{2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x};
  const Vec3 r2{2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y};
  const Vec3 c0 = r0 * s[0], c1 = r1 * s[1], c2 = r2 * s[2];
  m.cols[0] = {c0.x, c0.y, c0.z, 0};
  m.cols[1] = {c1.x, c1.y, c1.z, 0};
  m.cols[2] = {c2.x, c2.y, c2.z, 0};
  m.cols[3] = {t[0], t[1], t[2], 1};
  return m;
}

std::vector<IrMesh> place_gltf_primitives(const JsonValue& root, std::vector<GltfPrimitive> primitives,
                                          const std::vector<std::vector<std::uint64_t>>& mesh_primitives) {
  const auto unplaced = [&] {
    std::vector<IrMesh> meshes;
    meshes.reserve(primitives.size());
    for (GltfPrimitive& p : primitives) meshes.push_back(finish_gltf_primitive(std::move(p), nullptr));
    return meshes;
  };
  const JsonValue* nodes_json = root.find("nodes");
  if (!nodes_json || nodes_json->size() == 0) return unplaced();
  const std::vector<GltfNode> nodes = read_nodes(*nodes_json);

  std::vector<std::uint64_t> roots;
  std::uint64_t scene = 0;
  if (const JsonValue* s = root.find("scene"); s && s->as_unsigned()) scene = *s->as_unsigned();
  if (const JsonValue* scenes = root.find("scenes"); scenes && scenes->at(scene))
    if (const JsonValue* list = scenes->at(scene)->find("nodes"))
      for (const JsonValue& item : list->items())
        if (auto i = item.as_unsigned(); i && *i < nodes.size()) roots.push_back(*i);
  if (roots.empty())
    for (std::uint64_t i = 0; i < nodes.size(); ++i) roots.push_back(i);

  std::vector<Mat4> world(nodes.size(), Mat4::identity());
  std::vector<bool> visited(nodes.size(), false);
  for (std::uint64_t r : roots) walk_node_transforms(r, nodes, world, visited);

  std::vector<std::uint32_t> remaining(primitives.size(), 0);
  for (const GltfNode& node : nodes)
    if (node.mesh && *node.mesh < mesh_primitives.size())
      for (std::uint64_t j : mesh_primitives[*node.mesh])
        if (j < remaining.size()) ++remaining[j];

  std::vector<IrMesh> placed;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const GltfNode& node = nodes[n];
    if (!node.mesh || *node.mesh >= mesh_primitives.size()) continue;
    const GltfTransform transform(world[n]);
    for (std::uint64_t j : mesh_primitives[*node.mesh]) {
      if (j >= primitives.size()) continue;
      // The last placement takes the converted primitive itself.
      GltfPrimitive copy;
      if (--remaining[j] == 0) copy = std::move(primitives[j]);
      else copy = primitives[j];
      if (node.name) copy.mesh.name = *node.name;
      placed.push_back(finish_gltf_primitive(std::move(copy), &transform));
    }
  }
  if (placed.empty()) return unplaced();
  return placed;
}

}  // namespace duviraza::scene::gltf
