/*
 * Builds a scene from a glTF file: it loads the document, converts materials unless only meshes
 * are wanted, decodes the primitives and hands them to the placement. convert_primitive has three
 * outcomes: a primitive, a quiet skip, or an error that ends the import. Accepted primitives of
 * all meshes go into one flat list, and mesh_primitives records which entries belong to which glTF
 * mesh. Elements are decoded straight from the document's blob, so the document must stay alive
 * and unchanged while primitives are converted.
 */
#include "duviraza/scene/format_gltf/import_gltf.hpp"

#include "duviraza/scene/format_gltf/accessor.hpp"
#include "duviraza/scene/format_gltf/document.hpp"
#include "duviraza/scene/format_gltf/materials.hpp"
#include "duviraza/scene/format_gltf/placement.hpp"
#include "support/reserve_mapped.hpp"

namespace duviraza::scene::gltf {
namespace {

using scene_ir::mesh::IrMesh;

using mathlib::Vec4;

// Converts one triangle primitive; none when it is skipped. Its texture
// coordinates, normals and tangents stay one per accessor element, each
// decoded once; the placement moves them and gives them to the corners.
std::expected<std::optional<GltfPrimitive>, SceneIoError> convert_primitive(const JsonValue& primitive,
                                                                            const AccessorSource& src,
                                                                            const std::string& name, bool mesh_only) {
  // Must stay the same test as in load_used_buffers, which prepares views only for the primitives
  // that pass it.
  if (const JsonValue* mode = primitive.find("mode"); mode && mode->as_unsigned() && *mode->as_unsigned() != 4)
    return std::nullopt;
  std::optional<std::uint8_t> material;
  if (const JsonValue* m = primitive.find("material"); !mesh_only && m && m->as_unsigned()) {
    // Checked before the narrowing below, where an index of 256 would become 0 and silently pick
    // another material. As this runs before the position checks, a primitive that would be skipped
    // can still fail here.
    if (*m->as_unsigned() >= kMaxSceneMaterials)
      return std::unexpected(too_many_materials("mesh '" + name + "'", *m->as_unsigned()));
    material = static_cast<std::uint8_t>(*m->as_unsigned());
  }
  const JsonValue* attributes = primitive.find("attributes");
  if (!attributes) return std::nullopt;
  auto accessor_of = [&](const char* key) -> std::optional<std::uint64_t> {
    const JsonValue* v = attributes->find(key);
    return v ? v->as_unsigned() : std::nullopt;
  };

  const auto position_index = accessor_of("POSITION");
  if (!position_index) return std::nullopt;
  const auto positions = vec3_f32_elements(src, *position_index);
  // Missing or unreadable positions skip the primitive rather than fail the import.
  if (!positions) return std::nullopt;

  GltfPrimitive converted;
  IrMesh& mesh = converted.mesh;
  mesh.name = name;
  support::reserve_mapped(mesh.positions, positions->count);
  for (std::uint64_t i = 0; i < positions->count; ++i) {
    const auto p = decode_vec3_f32(positions->at(i));
    mesh.positions.push_back({p[0], p[1], p[2]});
  }
  const std::uint64_t vertex_count = positions->count;
  // Indices that are named but unreadable leave the list empty, so the primitive has no faces.
  // Only without an index number do the vertices count as corners in their stored order: 0, 1, 2
  // is the first triangle.
  if (const JsonValue* indices = primitive.find("indices"); indices && indices->as_unsigned()) {
    if (const auto e = index_elements(src, *indices->as_unsigned())) {
      support::reserve_mapped(mesh.indices, e->count);
      for (std::uint64_t c = 0; c < e->count; ++c) mesh.indices.push_back(decode_index(e->at(c), e->component_type));
    }
  } else {
    support::reserve_mapped(mesh.indices, vertex_count);
    for (std::uint64_t i = 0; i < vertex_count; ++i) mesh.indices.push_back(i);
  }

  // Normals keep their own element count, which may differ from vertex_count; nothing is padded
  // here. The optional stays unset when the accessor is absent or unreadable.
  if (auto n = accessor_of("NORMAL")) {
    if (const auto e = vec3_f32_elements(src, *n)) {
      auto& normals = converted.normals.emplace();
      support::reserve_mapped(normals, e->count);
      for (std::uint64_t i = 0; i < e->count; ++i) {
        const auto v = decode_vec3_f32(e->at(i));
        normals.push_back({v[0], v[1], v[2]});
      }
    }
  }
  if (auto t = accessor_of("TEXCOORD_0")) {
    if (const auto e = uv_elements(src, *t)) {
      auto& uvs = converted.uvs.emplace();
      support::reserve_mapped(uvs, e->count);
      for (std::uint64_t i = 0; i < e->count; ++i) {
        const auto uv = decode_uv(e->at(i), e->component_type);
        // Flips v to the opposite vertical origin: 0.25 becomes 0.75.
        uvs.push_back({uv[0], 1.0f - uv[1]});
      }
      // The v flip turns the default (0, 0) into (0, 1).
      converted.uv_default = {0, 1.0f - 0.0f};
    }
  }
  // Must come after the TEXCOORD_0 block, because the sign flip depends on whether converted.uvs
  // was set there.
  if (auto t = accessor_of("TANGENT")) {
    if (const auto e = tangent_elements(src, *t)) {
      // The v flip mirrors texture space, so the bitangent sign flips too.
      auto tangent = [&](Vec4 v) {
        if (converted.uvs) v.w = -v.w;
        return v;
      };
      auto& tangents = converted.tangents.emplace();
      support::reserve_mapped(tangents, e->count);
      for (std::uint64_t i = 0; i < e->count; ++i) {
        const auto v = decode_tangent(e->at(i));
        tangents.push_back(tangent({v[0], v[1], v[2], v[3]}));
      }
      // The default goes through the same flip: (1, 0, 0, -1) with texture coordinates, (1, 0, 0,
      // 1) without.
      converted.tangent_default = tangent({1, 0, 0, 1});
    }
  }
  if (auto c = accessor_of("COLOR_0")) {
    if (const auto e = color_elements(src, *c)) {
      auto& colors = mesh.colors.emplace();
      colors.reserve(vertex_count);
      // Unlike the other attributes, colours are brought to exactly one per vertex: with 5
      // vertices and 3 colour elements the last two become opaque white, and surplus elements are
      // dropped.
      for (std::uint64_t i = 0; i < vertex_count; ++i) {
        if (i < e->count) {
          const auto v = decode_color(e->at(i), e->component_type, e->rgb);
          colors.push_back({v[0], v[1], v[2], v[3]});
        } else {
          colors.push_back({1, 1, 1, 1});
        }
      }
    }
  }
  // Integer division counts whole triangles only, so 7 indices give 2 faces. face_materials gets
  // the same length as face_sizes, or stays unset when there is no material.
  const std::size_t faces = mesh.indices.size() / 3;
  mesh.face_sizes.assign(faces, 3);
  if (material) mesh.face_materials.emplace(faces, *material);
  return std::optional<GltfPrimitive>(std::move(converted));
}

}  // namespace

std::expected<scene_ir::scene::IrScene, SceneIoError> import_gltf(const filesys::PersistentFile& file,
                                                                  bool mesh_only) {
  auto doc = load_gltf_document(file, mesh_only);
  if (!doc) return std::unexpected(doc.error());

  scene_ir::scene::IrScene scene;
  scene.name = file.file_stem();
  if (!mesh_only) {
    auto converted = convert_gltf_materials(*doc, file);
    if (!converted) return std::unexpected(converted.error());
    scene.textures = std::move(converted->textures);
    scene.materials = std::move(converted->materials);
  }

  // Holds pointers and a span into doc, so it is valid only while doc lives and its JSON is not
  // changed.
  const AccessorSource src{doc->json.find("accessors"), doc->json.find("bufferViews"), doc->binary};
  const JsonValue* meshes = doc->json.find("meshes");
  const std::uint64_t mesh_count = meshes && meshes->is_array() ? meshes->size() : 0;
  std::vector<GltfPrimitive> converted_primitives;
  std::vector<std::vector<std::uint64_t>> mesh_primitives;
  for (std::uint64_t i = 0; i < mesh_count; ++i) {
    const JsonValue& mesh = *meshes->at(i);
    const JsonValue* name_value = mesh.find("name");
    const std::string name = name_value && name_value->as_string() ? *name_value->as_string() : "mesh_" + std::to_string(i);
    std::vector<std::uint64_t> accepted;
    if (const JsonValue* primitives = mesh.find("primitives"); primitives && primitives->is_array())
      for (const JsonValue& primitive : primitives->items()) {
        auto converted = convert_primitive(primitive, src, name, mesh_only);
        if (!converted) return std::unexpected(converted.error());
        if (!*converted) continue;
        // Taken before the push, so it is the index the primitive is about to get. If mesh 0 has
        // two accepted primitives and mesh 1 has one, the lists are {0, 1} and {2}; skipped
        // primitives take no number.
        accepted.push_back(converted_primitives.size());
        converted_primitives.push_back(std::move(**converted));
      }
    // Pushed even when empty, so that entry i always belongs to glTF mesh i.
    mesh_primitives.push_back(std::move(accepted));
  }
  scene.meshes = place_gltf_primitives(doc->json, std::move(converted_primitives), mesh_primitives);
  // The placement is baked into the meshes: each stands once, as it is.
  scene.set_default_instances();
  return scene;
}

}  // namespace duviraza::scene::gltf
