#include "duviraza/scene/format_wavefront/mtl.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "duviraza/image/load.hpp"
#include "duviraza/scene/format_stl/text_lines.hpp"
#include "duviraza/scene/format_wavefront/decode_text.hpp"
#include "duviraza/scene/named_path.hpp"
#include "filesys/text.hpp"

// Sections: the MTL text, textures, materials and face ids.
namespace duviraza::scene::wavefront {
namespace {

namespace fs = std::filesystem;
using scene_ir::scene::IrMaterial;

std::string join_tokens(const std::vector<std::string_view>& tokens, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (i > from) out.push_back(' ');
    out.append(tokens[i]);
  }
  return out;
}

void warn(const std::string& line) {
  std::fputs(("Warning: " + line + "\n").c_str(), stderr);
}

// Only regular files are opened: a name that leads to a folder, a device or
// a pipe must not block or read something that is not a file.
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

IrMaterial default_material() {
  IrMaterial m;
  m.base_color = {0.8f, 0.8f, 0.8f, 1.0f};
  m.roughness = 0.0f;
  m.metalness = 0.0f;
  return m;
}

SceneIoError dependency_error(std::string text) {
  return SceneIoError::of(SceneIoError::Kind::ExternalDependencyUnavailable, std::move(text));
}

}  // namespace

// ---- The MTL text ----------------------------------------------------------

std::vector<MtlMaterial> parse_mtl(std::string_view text) {
  std::vector<MtlMaterial> out;
  std::optional<MtlMaterial> current;
  std::vector<std::string_view> tokens;
  stl::LineReader lines(text);
  while (const auto line = lines.next()) {
    stl::split_tokens(*line, tokens);
    if (tokens.empty() || tokens[0][0] == '#') continue;
    const std::string_view keyword = tokens[0];
    if (keyword == "newmtl") {
      if (current) out.push_back(std::move(*current));
      current.emplace();
      current->name = join_tokens(tokens, 1);
      continue;
    }
    if (!current) continue;
    if (keyword == "Kd") {
      current->diffuse = {stl::parse_f32_at(tokens, 1, 0.8f), stl::parse_f32_at(tokens, 2, 0.8f),
                          stl::parse_f32_at(tokens, 3, 0.8f), 1.0f};
    } else if (keyword == "Ks") {
      current->metallic =
          (stl::parse_f32_at(tokens, 1, 0) + stl::parse_f32_at(tokens, 2, 0) + stl::parse_f32_at(tokens, 3, 0)) / 3.0f;
    } else if (keyword == "Ns") {
      const float n = stl::parse_f32_at(tokens, 1, 0) / 1000.0f;
      // Written out so that a NaN shininess stays NaN.
      current->roughness = 1.0f - (n < 0.0f ? 0.0f : n > 1.0f ? 1.0f : n);
    } else if (keyword == "map_Kd") {
      if (std::string path = join_tokens(tokens, 1); !path.empty()) current->diffuse_map = std::move(path);
    } else if (keyword == "bump" || keyword == "map_bump") {
      if (std::string path = join_tokens(tokens, 1); !path.empty()) current->bump_map = std::move(path);
    }
  }
  if (current) out.push_back(std::move(*current));
  return out;
}

std::expected<ObjMaterials, SceneIoError> resolve_obj_materials(ObjContent& content,
                                                                const filesys::PersistentFile& obj_file) {
  const std::optional<fs::path> model_folder = scene_file_folder(obj_file);

  // ---- Library ----
  std::vector<MtlMaterial> library;
  std::optional<fs::path> library_path;
  if (const auto& written = content.material_library) {
    if (!model_folder) {
      warn("OBJ material library could not be resolved: " + *written);
    } else if (const fs::path joined = resolve_named_path(*model_folder, *written); !is_plain_file(joined)) {
      warn("OBJ material library is not accessible: " + *written);
    } else {
      // A library that cannot be read is read as an empty one.
      auto text = decode_text(filesys::PersistentFile::file_system(joined).read_bytes_or_empty());
      if (!text) return std::unexpected(text.error());
      library = parse_mtl(*text);
      library_path = joined;
    }
  }

  // ---- Textures ----
  ObjMaterials out;
  std::unordered_map<std::string, std::uint64_t> cache;  // path as written -> texture
  auto texture_for = [&](const std::string& written) -> std::expected<std::uint64_t, SceneIoError> {
    if (auto it = cache.find(written); it != cache.end()) return it->second;
    const std::optional<fs::path> base = library_path ? folder_of(*library_path) : std::nullopt;
    if (!base) return std::unexpected(dependency_error("OBJ texture reference could not be resolved: " + written));
    const fs::path joined = resolve_named_path(*base, written);
    if (!is_plain_file(joined)) return std::unexpected(dependency_error("OBJ texture is not accessible: " + written));
    auto texture = image::load_texture_image(filesys::PersistentFile::file_system(joined));
    if (!texture)
      return std::unexpected(dependency_error("OBJ texture could not be accessed/decoded: " + written + " (" +
                                              std::string(image::image_load_error_name(texture.error())) + ")"));
    const std::uint64_t index = out.textures.size();
    out.textures.push_back(std::move(*texture));
    cache.emplace(written, index);
    return index;
  };

  // ---- Materials ----
  // Positions in `out.materials`; a face's id is its material's position,
  // which must fit the id's one byte.
  std::unordered_map<std::string, std::uint64_t> name_map;
  for (const MtlMaterial& m : library) {
    IrMaterial material;
    if (m.diffuse_map) {
      auto t = texture_for(*m.diffuse_map);
      if (!t) return std::unexpected(t.error());
      material.base_color_texture = *t;
    }
    if (m.bump_map) {
      auto t = texture_for(*m.bump_map);
      if (!t) return std::unexpected(t.error());
      material.normal_texture = *t;
    }
    material.base_color = m.diffuse;
    material.roughness = m.roughness;
    material.metalness = m.metallic;
    name_map.insert_or_assign(m.name, out.materials.size());
    out.materials.push_back(material);
  }

  // Per interned "usemtl" name, its material.
  std::vector<std::optional<std::uint64_t>> id_of_name(content.material_names.size());
  for (std::size_t i = 0; i < content.material_names.size(); ++i)
    if (auto it = name_map.find(content.material_names[i]); it != name_map.end()) id_of_name[i] = it->second;
  if (name_map.empty()) {
    // No library materials: one default per name, in order of first use.
    for (const ObjMesh& m : content.meshes)
      for (std::uint32_t name : m.face_material_names)
        if (name != kNoMaterialName && !id_of_name[name]) {
          id_of_name[name] = out.materials.size();
          out.materials.push_back(default_material());
        }
  }

  // ---- Face ids ----
  // Faces without a usable name get a default material of their own, so they
  // never take the look of the first material by accident. A scene without
  // any material keeps id 0, which then names no material.
  const bool has_materials = !out.materials.empty();
  std::optional<std::uint64_t> fallback;
  auto fallback_id = [&] {
    if (!fallback) {
      fallback = out.materials.size();
      out.materials.push_back(default_material());
    }
    return *fallback;
  };
  for (ObjMesh& m : content.meshes) {
    if (!content.has_face_material_names) continue;
    auto& ids = m.mesh.face_materials.emplace();
    ids.reserve(m.face_material_names.size());
    for (std::uint32_t name : m.face_material_names) {
      std::uint64_t id = 0;
      if (name != kNoMaterialName && id_of_name[name])
        id = *id_of_name[name];
      else if (has_materials)
        id = fallback_id();
      if (id >= kMaxSceneMaterials) return std::unexpected(too_many_materials("mesh '" + m.mesh.name + "'", id));
      ids.push_back(static_cast<std::uint8_t>(id));
    }
  }
  return out;
}

}  // namespace duviraza::scene::wavefront
