#include "duviraza/scene/format_gltf/import_gltf.hpp"

#include "duviraza/scene/format_gltf/accessor.hpp"
#include "duviraza/scene/format_gltf/document.hpp"
#include "duviraza/scene/format_gltf/materials.hpp"
#include "duviraza/scene/format_gltf/placement.hpp"

namespace duviraza::scene::gltf {
namespace {

using scene_ir::mesh::IrMesh;

// Converts one triangle primitive; none when it is skipped.
std::expected<std::optional<IrMesh>, SceneIoError> convert_primitive(const JsonValue& primitive,
                                                                     const AccessorSource& src,
                                                                     const std::string& name, bool mesh_only) {
  if (const JsonValue* mode = primitive.find("mode"); mode && mode->as_unsigned() && *mode->as_unsigned() != 4)
    return std::nullopt;
  std::optional<std::uint8_t> material;
  if (const JsonValue* m = primitive.find("material"); !mesh_only && m && m->as_unsigned()) {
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
  const auto positions = read_vec3_f32_accessor(src, *position_index);
  if (positions.empty()) return std::nullopt;

  IrMesh mesh;
  mesh.name = name;
  mesh.positions.reserve(positions.size());
  for (const auto& p : positions) mesh.positions.push_back({p[0], p[1], p[2]});
  if (const JsonValue* indices = primitive.find("indices"); indices && indices->as_unsigned()) {
    const auto list = read_index_accessor(src, *indices->as_unsigned());
    mesh.indices.assign(list.begin(), list.end());
  } else {
    mesh.indices.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) mesh.indices[i] = i;
  }
  const std::size_t corners = mesh.indices.size();

  if (auto n = accessor_of("NORMAL")) {
    const auto list = read_vec3_f32_accessor(src, *n);
    if (!list.empty()) {
      mesh.normals.emplace();
      mesh.normals->reserve(corners);
      for (std::uint64_t k : mesh.indices)
        mesh.normals->push_back(k < list.size() ? mathlib::Vec3{list[k][0], list[k][1], list[k][2]}
                                                : mathlib::Vec3{0, 1, 0});
    }
  }
  if (auto t = accessor_of("TEXCOORD_0")) {
    const auto list = read_uv_accessor(src, *t);
    if (!list.empty()) {
      mesh.uvs.emplace();
      mesh.uvs->reserve(corners);
      for (std::uint64_t k : mesh.indices) {
        const mathlib::Vec2 uv = k < list.size() ? mathlib::Vec2{list[k][0], list[k][1]} : mathlib::Vec2{0, 0};
        mesh.uvs->push_back({uv.x, 1.0f - uv.y});
      }
    }
  }
  if (auto t = accessor_of("TANGENT")) {
    const auto list = read_tangent_accessor(src, *t);
    if (!list.empty()) {
      mesh.tangents.emplace();
      mesh.tangents->reserve(corners);
      for (std::uint64_t k : mesh.indices) {
        mathlib::Vec4 v = k < list.size() ? mathlib::Vec4{list[k][0], list[k][1], list[k][2], list[k][3]}
                                          : mathlib::Vec4{1, 0, 0, 1};
        // The v flip mirrors texture space, so the bitangent sign flips too.
        if (mesh.uvs) v.w = -v.w;
        mesh.tangents->push_back(v);
      }
    }
  }
  if (auto c = accessor_of("COLOR_0")) {
    const auto list = read_color_accessor(src, *c);
    if (!list.empty()) {
      mesh.colors.emplace();
      mesh.colors->reserve(positions.size());
      for (std::size_t i = 0; i < positions.size(); ++i)
        mesh.colors->push_back(i < list.size() ? mathlib::Vec4{list[i][0], list[i][1], list[i][2], list[i][3]}
                                               : mathlib::Vec4{1, 1, 1, 1});
    }
  }
  const std::size_t faces = corners / 3;
  mesh.face_sizes.assign(faces, 3);
  if (material) mesh.face_materials.emplace(faces, *material);
  return std::optional<IrMesh>(std::move(mesh));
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

  const AccessorSource src{doc->json.find("accessors"), doc->json.find("bufferViews"), doc->binary};
  std::vector<IrMesh> ir_meshes;
  std::vector<std::vector<std::uint64_t>> mesh_primitives;
  if (const JsonValue* meshes = doc->json.find("meshes"); meshes && meshes->is_array()) {
    for (std::size_t i = 0; i < meshes->size(); ++i) {
      const JsonValue& mesh = *meshes->at(i);
      const JsonValue* name_value = mesh.find("name");
      const std::string name = name_value && name_value->as_string() ? *name_value->as_string() : "mesh_" + std::to_string(i);
      std::vector<std::uint64_t> accepted;
      if (const JsonValue* primitives = mesh.find("primitives"); primitives && primitives->is_array())
        for (const JsonValue& primitive : primitives->items()) {
          auto converted = convert_primitive(primitive, src, name, mesh_only);
          if (!converted) return std::unexpected(converted.error());
          if (!*converted) continue;
          accepted.push_back(ir_meshes.size());
          ir_meshes.push_back(std::move(**converted));
        }
      mesh_primitives.push_back(std::move(accepted));
    }
  }
  scene.meshes = place_gltf_meshes(doc->json, std::move(ir_meshes), mesh_primitives);
  // The placement is baked into the meshes: each stands once, as it is.
  scene.set_default_instances();
  return scene;
}

}  // namespace duviraza::scene::gltf
