/*
 * Turns one node's mesh into an `IrMesh` in three stages: pick the UV set from the node's
 * materials, check the indices of each face and corner, then copy. The copying loops index without
 * checks, so they must stay behind the check pass and read the same `uv`, `tangent` and
 * `bitangent` attributes that it checked. Normals, UVs and tangents are stored per corner in face
 * order, positions and colours per vertex. `maps.material_indices` must be filled before the call,
 * or the faces get no material ids.
 */
#include "duviraza/scene/format_fbx/mesh_conversion.hpp"

#include <algorithm>
#include <cmath>

#include "duviraza/scene/format_fbx/fbx_log.hpp"

namespace duviraza::scene::fbx {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using scene_ir::mesh::IrMesh;

// The search order decides which texture wins when several disagree: a base colour texture naming
// one UV set beats a normal map naming another, and the Pbr kinds are tried before the Fbx ones.
constexpr FbxMapKind kMapOrder[kFbxMapCount] = {
    FbxMapKind::PbrBaseColor, FbxMapKind::PbrRoughness,   FbxMapKind::PbrMetalness, FbxMapKind::PbrNormalMap,
    FbxMapKind::PbrAmbientOcclusion, FbxMapKind::FbxDiffuseColor, FbxMapKind::FbxNormalMap, FbxMapKind::FbxBump,
};

// A default-constructed request asks for nothing and leaves the mesh on its default UV attributes.
// A texture with a transform but no set name gives `transform` without `uv_set`.
struct UvRequest {
  std::optional<std::string> uv_set;
  bool transform = false;
};

// The first texture of the node's materials in use that names a UV set or
// carries a UV transform.
UvRequest find_uv_request(const FbxScene& scene, const FbxNode& node, const FbxMesh& mesh) {
  // Distinct material slots in the order the faces first use them: `face_material` {2, 0, 2} gives
  // {2, 0}, so slot 2 is searched first. Slots that no face uses have no say.
  std::vector<std::size_t> slots;
  if (!mesh.face_material.empty()) {
    for (std::uint32_t s : mesh.face_material)
      if (std::find(slots.begin(), slots.end(), s) == slots.end()) slots.push_back(s);
  } else {
    for (std::size_t s = 0; s < node.materials.size(); ++s) slots.push_back(s);
  }
  for (std::size_t s : slots) {
    // A slot or material index out of range is passed over here, not treated as an error.
    if (s >= node.materials.size() || node.materials[s] >= scene.materials.size()) continue;
    const FbxMaterial& material = scene.materials[node.materials[s]];
    for (FbxMapKind kind : kMapOrder) {
      const FbxMaterialMap& map = material.map(kind);
      if (!map.is_usable() || *map.texture >= scene.textures.size()) continue;
      // The map's own texture comes first, then its `file_textures`, so a request on the former
      // wins. The duplicate test keeps a texture that lists itself from being looked at twice.
      std::vector<std::size_t> list{*map.texture};
      for (std::size_t t : scene.textures[*map.texture].file_textures)
        if (t < scene.textures.size() && std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
      for (std::size_t t : list) {
        const FbxTexture& texture = scene.textures[t];
        if (!texture.uv_set.empty() || texture.has_uv_transform)
          return {texture.uv_set.empty() ? std::nullopt : std::optional(texture.uv_set), texture.has_uv_transform};
      }
    }
  }
  return {};
}

template <class T>
bool corner_in_range(const FbxAttribute<T>& a, std::size_t c) {
  // An absent attribute passes for any corner, so optional attributes need no separate test. A
  // present one needs both an index entry for the corner and a value behind that index.
  return !a.exists || (c < a.indices.size() && a.indices[c] < a.values.size());
}

template <class T>
const T& value_at(const FbxAttribute<T>& a, std::size_t c) {
  // Unchecked: call it only for an attribute that exists and a corner that passed
  // `corner_in_range`.
  return a.values[a.indices[c]];
}

Vec3 to_vec3(const FbxVec3& v) { return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])}; }

// The handedness of a tangent frame, computed in f32 as the sign of
// (N x T) . B; a zero of either sign keeps its sign and NaN stays NaN.
float tangent_sign(const Vec3& t, const Vec3& b, const Vec3& n) {
  // N x T, part by part. With N = (0, 0, 1) and T = (1, 0, 0) it is (0, 1, 0), so B = (0, 1, 0)
  // gives 1 and B = (0, -1, 0) gives -1.
  const float x = n.y * t.z - n.z * t.y;
  const float y = n.z * t.x - n.x * t.z;
  const float z = n.x * t.y - n.y * t.x;
  const float d = (x * b.x + y * b.y) + z * b.z;
  if (std::isnan(d)) return d;
  return std::signbit(d) ? -1.0f : 1.0f;
}

}  // namespace

std::expected<IrMesh, SceneIoError> convert_fbx_mesh(const FbxScene& scene, const FbxNode& node, const FbxMesh& mesh,
                                                     const FbxWorkingMaps& maps) {
  const std::string name = node.name.empty() ? mesh.name : node.name;
  auto fail = [&](const char* what) -> std::expected<IrMesh, SceneIoError> {
    fbx_log("Mesh '" + name + "' " + what);
    return std::unexpected(SceneIoError::of(SceneIoError::Kind::UnsupportedFormat));
  };

  // UV choice.
  const UvRequest request = find_uv_request(scene, node, mesh);
  // These three pointers switch together, because tangents belong to the UV set they were made
  // for. A requested set that is not found leaves all three on the mesh's defaults.
  const FbxAttribute<FbxVec2>* uv = &mesh.vertex_uv;
  const FbxAttribute<FbxVec3>* tangent = &mesh.vertex_tangent;
  const FbxAttribute<FbxVec3>* bitangent = &mesh.vertex_bitangent;
  if (request.uv_set) {
    const auto set = std::find_if(mesh.uv_sets.begin(), mesh.uv_sets.end(),
                                  [&](const FbxUvSet& s) { return s.name == *request.uv_set; });
    if (set != mesh.uv_sets.end()) {
      fbx_log("Mesh '" + name + "' using requested UV set '" + set->name + "'");
      uv = &set->vertex_uv;
      tangent = &set->vertex_tangent;
      bitangent = &set->vertex_bitangent;
    } else {
      fbx_log("Mesh '" + name + "' missing requested UV set '" + *request.uv_set + "', using default UV set");
    }
  }
  if (request.transform) fbx_log("Mesh '" + name + "' applying texture UV transform");

  // Checks, face by face.
  const std::size_t vertex_count = mesh.vertices.size();
  std::uint64_t corner_count = 0;
  for (const FbxFace& face : mesh.faces) {
    // The size is later narrowed to 16 bits for `face_sizes`, where 65536 would become 0.
    if (face.num_indices > 65535) return fail("contains a face with too many vertices");
    // Added in 64 bits, so a begin near the top of the 32-bit range cannot wrap round to a small
    // end and pass.
    if (std::uint64_t{face.index_begin} + face.num_indices > mesh.vertex_indices.size())
      return fail("contains an invalid face index range");
    for (std::size_t c = face.index_begin; c < std::size_t{face.index_begin} + face.num_indices; ++c) {
      if (mesh.vertex_indices[c] >= vertex_count || !corner_in_range(mesh.vertex_normal, c) ||
          !corner_in_range(*uv, c) || !corner_in_range(*tangent, c) || !corner_in_range(*bitangent, c) ||
          !corner_in_range(mesh.vertex_color, c))
        return fail("contains invalid vertex attribute indices");
    }
    corner_count += face.num_indices;
  }

  IrMesh out;
  out.name = name;
  out.positions.reserve(vertex_count);
  for (const FbxVec3& v : mesh.vertices) out.positions.push_back(to_vec3(v));
  out.indices.reserve(corner_count);
  out.face_sizes.reserve(mesh.faces.size());
  for (const FbxFace& face : mesh.faces) {
    for (std::uint32_t j = 0; j < face.num_indices; ++j) out.indices.push_back(mesh.vertex_indices[face.index_begin + j]);
    out.face_sizes.push_back(static_cast<std::uint16_t>(face.num_indices));
  }
  // Visits corners in the order `out.indices` was filled, so entry k of each per-corner list
  // belongs to index k. Faces starting at 4 with 3 corners and at 0 with 2 give 4, 5, 6, 0, 1.
  auto for_each_corner = [&](auto&& f) {
    for (const FbxFace& face : mesh.faces)
      for (std::uint32_t j = 0; j < face.num_indices; ++j) f(std::size_t{face.index_begin} + j);
  };

  if (mesh.vertex_normal.exists) {
    auto& normals = out.normals.emplace();
    normals.reserve(corner_count);
    for_each_corner([&](std::size_t c) { normals.push_back(to_vec3(value_at(mesh.vertex_normal, c))); });
  }
  if (uv->exists) {
    auto& uvs = out.uvs.emplace();
    uvs.reserve(corner_count);
    for_each_corner([&](std::size_t c) {
      const FbxVec2& v = value_at(*uv, c);
      uvs.push_back({static_cast<float>(v[0]), static_cast<float>(v[1])});
    });
  }
  // The normal is needed too, since the fourth component is the sign worked out from all three
  // vectors.
  if (tangent->exists && bitangent->exists && mesh.vertex_normal.exists) {
    auto& tangents = out.tangents.emplace();
    tangents.reserve(corner_count);
    for_each_corner([&](std::size_t c) {
      const Vec3 t = to_vec3(value_at(*tangent, c));
      const Vec3 b = to_vec3(value_at(*bitangent, c));
      const Vec3 n = to_vec3(value_at(mesh.vertex_normal, c));
      tangents.push_back({t.x, t.y, t.z, tangent_sign(t, b, n)});
    });
  }
  if (mesh.vertex_color.exists) {
    // Vertices that no face uses stay opaque white. Where corners sharing a vertex differ in
    // colour, the last one visited wins.
    auto& colors = out.colors.emplace(vertex_count, Vec4{1, 1, 1, 1});
    for_each_corner([&](std::size_t c) {
      const FbxVec4& v = value_at(mesh.vertex_color, c);
      const float r = static_cast<float>(v[0]), g = static_cast<float>(v[1]), b = static_cast<float>(v[2]),
                  a = static_cast<float>(v[3]);
      // Colour is stored multiplied by alpha: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
      colors[mesh.vertex_indices[c]] = {r * a, g * a, b * a, a};
    });
  }
  if (!maps.material_indices.empty() && !node.materials.empty() && !mesh.face_material.empty()) {
    auto& ids = out.face_materials.emplace();
    ids.reserve(mesh.face_material.size());
    for (std::uint32_t s : mesh.face_material) {
      // Id 0 also serves a slot past the node's list and a material that has no entry in the map.
      std::uint64_t id = 0;
      if (s < node.materials.size()) {
        if (auto it = maps.material_indices.find(node.materials[s]); it != maps.material_indices.end())
          id = it->second;
      }
      // Must come before the cast to one byte below, which would turn id 256 into 0 and silently
      // give the face another material.
      if (id >= kMaxSceneMaterials) {
        const SceneIoError error = too_many_materials("mesh '" + name + "'", id);
        // Drops the start of the error text, as the log line names the mesh itself. The text must
        // contain "uses": `substr` throws when given the npos of a failed `find`.
        fbx_log("Mesh '" + name + "' " + error.text.substr(error.text.find("uses")));
        return std::unexpected(error);
      }
      ids.push_back(static_cast<std::uint8_t>(id));
    }
  }

  if (!out.is_valid()) return fail("produced inconsistent geometry data");
  return out;
}

}  // namespace duviraza::scene::fbx
