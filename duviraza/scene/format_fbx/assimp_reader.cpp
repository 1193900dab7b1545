#include "duviraza/scene/format_fbx/assimp_reader.hpp"

#include "mathlib/data/weld_map.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/commonMetaData.h>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

// Fills the FBX adapter from Assimp's scene. Assimp differs from the model
// the adapter describes in three ways, recovered here: it splits a mesh by
// material (the parts are joined again per node, the part a face came from
// giving its material slot), it gives every corner its own vertex (corners
// with bit-identical positions share one control point again; distinct
// control points at one position cannot be told apart and merge), and it has
// no texture objects (one texture per distinct path and UV channel).
//
// Sections: file access, input check, materials and textures, meshes, nodes.
namespace duviraza::scene::fbx {
namespace {

// ---- File access ----------------------------------------------------------------

// The parser reads the bytes it is handed and nothing else: every other file
// it might look for (external textures, companion files) does not exist for
// it. Texture files are searched and opened by the importer itself, under
// its own rules.
class NoFileSystem : public Assimp::IOSystem {
 public:
  bool Exists(const char*) const override { return false; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char*, const char*) override { return nullptr; }
  void Close(Assimp::IOStream* stream) override { delete stream; }
};

// ---- Input check --------------------------------------------------------------

// Only FBX content reaches the parser, so a file of another kind named .fbx
// is never read by one of Assimp's other importers.
bool looks_like_fbx(std::span<const std::uint8_t> bytes) {
  static constexpr char kBinary[] = "Kaydara FBX Binary";
  if (bytes.size() >= sizeof kBinary - 1 && std::memcmp(bytes.data(), kBinary, sizeof kBinary - 1) == 0) return true;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 4096));
  return head.find("FBXHeaderExtension") != std::string_view::npos || head.starts_with("; FBX");
}

std::string to_string(const aiString& s) { return std::string(s.data, s.length); }

std::string uv_channel_name(const aiMesh& mesh, unsigned k) {
  if (const aiString* name = mesh.GetTextureCoordsName(k); name && name->length > 0) return to_string(*name);
  return "UVChannel_" + std::to_string(k);
}

// ---- Materials and textures ----------------------------------------------------

class MaterialReader {
 public:
  MaterialReader(const aiScene& scene, FbxScene& out, bool mesh_only)
      : scene_(scene), out_(out), mesh_only_(mesh_only), from_blender_(is_from_blender(scene)) {}

  void read_all() {
    for (unsigned i = 0; i < scene_.mNumMaterials; ++i) {
      const aiMaterial& m = *scene_.mMaterials[i];
      FbxMaterial material;
      aiString name;
      if (m.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) material.name = to_string(name);
      material.typed_id = i;
      read_map(m, i, aiTextureType_BASE_COLOR, material.map(FbxMapKind::PbrBaseColor));
      read_map(m, i, aiTextureType_DIFFUSE_ROUGHNESS, material.map(FbxMapKind::PbrRoughness));
      read_map(m, i, aiTextureType_METALNESS, material.map(FbxMapKind::PbrMetalness));
      read_map(m, i, aiTextureType_NORMAL_CAMERA, material.map(FbxMapKind::PbrNormalMap));
      read_map(m, i, aiTextureType_AMBIENT_OCCLUSION, material.map(FbxMapKind::PbrAmbientOcclusion));
      read_map(m, i, aiTextureType_DIFFUSE, material.map(FbxMapKind::FbxDiffuseColor));
      read_map(m, i, aiTextureType_NORMALS, material.map(FbxMapKind::FbxNormalMap));
      read_map(m, i, aiTextureType_HEIGHT, material.map(FbxMapKind::FbxBump));

      aiColor4D color;
      if (m.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS) set_color(material.map(FbxMapKind::FbxDiffuseColor), color);
      if (m.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS) set_color(material.map(FbxMapKind::PbrBaseColor), color);
      // Classic (non-PBR) materials carry no roughness or metalness: they
      // read as fully rough dielectrics. Assimp derives a roughness from a
      // classic material's shininess; it can fall far below 0 (the importer
      // clamps it).
      material.map(FbxMapKind::PbrRoughness).value_real = 1.0;
      float factor = 0;
      if (m.Get(AI_MATKEY_ROUGHNESS_FACTOR, factor) == AI_SUCCESS) set_real(material.map(FbxMapKind::PbrRoughness), factor);
      if (m.Get(AI_MATKEY_METALLIC_FACTOR, factor) == AI_SUCCESS) set_real(material.map(FbxMapKind::PbrMetalness), factor);
      // Blender writes its metalness as the reflection factor.
      if (from_blender_ && m.Get(AI_MATKEY_REFLECTIVITY, factor) == AI_SUCCESS)
        set_real(material.map(FbxMapKind::PbrMetalness), factor);
      read_stored_pbr(m, material);
      out_.materials.push_back(std::move(material));
    }
  }

 private:
  static void set_color(FbxMaterialMap& map, const aiColor4D& c) {
    map.has_value = true;
    map.value_vec3 = {c.r, c.g, c.b};
  }
  static void set_real(FbxMaterialMap& map, float v) {
    map.has_value = true;
    map.value_real = v;
  }

  // Physically based materials of other tools keep their values under their
  // own property names, which Assimp passes on as "$raw.<name>". The first
  // kind whose metalness or roughness the material has gives all three.
  struct StoredPbr {
    const char* base_color;
    const char* metalness;
    const char* roughness;
    const char* roughness_is_glossiness;  // a flag; may be null
  };
  static constexpr StoredPbr kStoredPbr[] = {
      // 3ds Max Physical material.
      {"$raw.3dsMax|Parameters|base_color", "$raw.3dsMax|Parameters|metalness", "$raw.3dsMax|Parameters|roughness",
       "$raw.3dsMax|Parameters|roughness_inv"},
      // Arnold Standard Surface in 3ds Max.
      {"$raw.3dsMax|Parameters|base_color", "$raw.3dsMax|Parameters|metalness",
       "$raw.3dsMax|Parameters|specular_roughness", nullptr},
      // 3ds Max PBR material (metal/rough).
      {"$raw.3dsMax|main|basecolor", "$raw.3dsMax|main|metalness", "$raw.3dsMax|main|roughness",
       "$raw.3dsMax|main|useGlossiness"},
      // Autodesk Standard Surface in Maya.
      {"$raw.Maya|baseColor", "$raw.Maya|metalness", "$raw.Maya|specularRoughness", nullptr},
  };

  static void read_stored_pbr(const aiMaterial& m, FbxMaterial& material) {
    for (const StoredPbr& kind : kStoredPbr) {
      float metalness = 0, roughness = 0;
      const bool has_metalness = m.Get(kind.metalness, 0, 0, metalness) == AI_SUCCESS;
      const bool has_roughness = m.Get(kind.roughness, 0, 0, roughness) == AI_SUCCESS;
      if (!has_metalness && !has_roughness) continue;
      if (has_metalness) set_real(material.map(FbxMapKind::PbrMetalness), metalness);
      if (has_roughness) {
        int glossy = 0;
        if (kind.roughness_is_glossiness && m.Get(kind.roughness_is_glossiness, 0, 0, glossy) == AI_SUCCESS && glossy)
          roughness = 1.0f - roughness;
        set_real(material.map(FbxMapKind::PbrRoughness), roughness);
      }
      aiColor4D color;
      if (m.Get(kind.base_color, 0, 0, color) == AI_SUCCESS) set_color(material.map(FbxMapKind::PbrBaseColor), color);
      return;
    }
  }

  void read_map(const aiMaterial& m, unsigned material_index, aiTextureType type, FbxMaterialMap& map) {
    if (m.GetTextureCount(type) == 0) return;
    aiString path;
    unsigned uv_index = 0;
    if (m.GetTexture(type, 0, &path, nullptr, &uv_index) != AI_SUCCESS) return;
    aiUVTransform transform;
    bool has_transform = false;
    if (m.Get(AI_MATKEY_UVTRANSFORM(type, 0), transform) == AI_SUCCESS)
      has_transform = transform.mTranslation.x != 0 || transform.mTranslation.y != 0 || transform.mScaling.x != 1 ||
                      transform.mScaling.y != 1 || transform.mRotation != 0;
    map.texture = intern_texture(to_string(path), material_index, uv_index, has_transform);
    map.texture_enabled = true;
  }

  std::size_t intern_texture(const std::string& path, unsigned material_index, unsigned uv_index, bool has_transform) {
    const std::string key = path + '\n' + std::to_string(uv_index) + (has_transform ? "t" : "");
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    FbxTexture texture;
    texture.name = path;
    texture.has_uv_transform = has_transform;
    if (uv_index > 0) texture.uv_set = uv_set_name(material_index, uv_index);
    if (const aiTexture* embedded = scene_.GetEmbeddedTexture(path.c_str())) {
      texture.relative_filename = to_string(embedded->mFilename);
      // Compressed files only (height 0: width is the byte count); FBX embeds
      // image files, never raw texels.
      if (!mesh_only_ && embedded->mHeight == 0 && embedded->pcData)
        texture.content.assign(reinterpret_cast<const std::uint8_t*>(embedded->pcData),
                               reinterpret_cast<const std::uint8_t*>(embedded->pcData) + embedded->mWidth);
    } else {
      texture.relative_filename = path;
    }
    const std::size_t index = out_.textures.size();
    out_.textures.push_back(std::move(texture));
    textures_.emplace(key, index);
    return index;
  }

  // A UV channel of a material is named by the first mesh that uses the
  // material and has that channel.
  std::string uv_set_name(unsigned material_index, unsigned k) const {
    for (unsigned i = 0; i < scene_.mNumMeshes; ++i) {
      const aiMesh& mesh = *scene_.mMeshes[i];
      if (mesh.mMaterialIndex == material_index && k < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh.HasTextureCoords(k))
        return uv_channel_name(mesh, k);
    }
    return "UVChannel_" + std::to_string(k);
  }

  static bool is_from_blender(const aiScene& scene) {
    aiString generator;
    return scene.mMetaData && scene.mMetaData->Get(AI_METADATA_SOURCE_GENERATOR, generator) &&
           std::string_view(generator.C_Str()).starts_with("Blender");
  }

  const aiScene& scene_;
  FbxScene& out_;
  bool mesh_only_;
  bool from_blender_;
  std::unordered_map<std::string, std::size_t> textures_;
};

// ---- Meshes ---------------------------------------------------------------------

template <class T, class F>
void append_attribute(FbxAttribute<T>& a, const aiMesh& m, F&& value_of) {
  for (unsigned v = 0; v < m.mNumVertices; ++v) a.values.push_back(value_of(v));
}

// Joins the parts (Assimp meshes) of one node into one mesh; `slots` gets
// the node's material slots in order of first use.
FbxMesh join_parts(const aiScene& scene, const std::vector<unsigned>& parts, std::vector<std::size_t>& slots) {
  FbxMesh out;
  std::vector<const aiMesh*> meshes;
  for (unsigned p : parts) meshes.push_back(scene.mMeshes[p]);
  out.name = to_string(meshes.front()->mName);

  auto all = [&](auto&& has) { return std::all_of(meshes.begin(), meshes.end(), [&](const aiMesh* m) { return has(*m); }); };
  out.vertex_normal.exists = all([](const aiMesh& m) { return m.HasNormals(); });
  out.vertex_tangent.exists = out.vertex_bitangent.exists = all([](const aiMesh& m) { return m.HasTangentsAndBitangents(); });
  out.vertex_color.exists = all([](const aiMesh& m) { return m.HasVertexColors(0); });
  unsigned channels = 0;
  while (channels < AI_MAX_NUMBER_OF_TEXTURECOORDS && all([&](const aiMesh& m) { return m.HasTextureCoords(channels); }))
    ++channels;
  out.vertex_uv.exists = channels > 0;
  for (unsigned k = 0; k < channels; ++k) out.uv_sets.push_back(FbxUvSet{uv_channel_name(*meshes.front(), k), {}, {}, {}});

  // Keyed by the coordinates' bit patterns under a seeded hash: the file
  // chooses the positions, and must not be able to choose them to collide.
  mathlib::data::PositionMap control_points;
  std::vector<std::uint32_t> corner_vertex;  // per corner: index into the joined Assimp vertices
  std::uint32_t vertex_offset = 0;
  for (const aiMesh* m : meshes) {
    std::size_t slot = std::find(slots.begin(), slots.end(), m->mMaterialIndex) - slots.begin();
    if (slot == slots.size()) slots.push_back(m->mMaterialIndex);
    std::vector<std::uint32_t> point_of(m->mNumVertices);
    for (unsigned v = 0; v < m->mNumVertices; ++v) {
      const aiVector3D& p = m->mVertices[v];
      const auto key = mathlib::data::position_key({p.x, p.y, p.z});
      auto [it, inserted] = control_points.try_emplace(key, out.vertices.size());
      if (inserted) out.vertices.push_back({p.x, p.y, p.z});
      point_of[v] = static_cast<std::uint32_t>(it->second);
    }
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
      const aiFace& face = m->mFaces[f];
      out.faces.push_back({static_cast<std::uint32_t>(out.vertex_indices.size()), face.mNumIndices});
      out.face_material.push_back(static_cast<std::uint32_t>(slot));
      for (unsigned j = 0; j < face.mNumIndices; ++j) {
        const unsigned v = face.mIndices[j];
        // Validated by the parser; an index past the part's vertices still
        // becomes an out-of-range control point rather than a read past it.
        out.vertex_indices.push_back(v < m->mNumVertices ? point_of[v] : std::uint32_t(out.vertices.size() + 1));
        corner_vertex.push_back(vertex_offset + v);
      }
    }
    if (out.vertex_normal.exists)
      append_attribute(out.vertex_normal, *m, [&](unsigned v) {
        return FbxVec3{m->mNormals[v].x, m->mNormals[v].y, m->mNormals[v].z};
      });
    if (out.vertex_tangent.exists) {
      append_attribute(out.vertex_tangent, *m, [&](unsigned v) {
        return FbxVec3{m->mTangents[v].x, m->mTangents[v].y, m->mTangents[v].z};
      });
      append_attribute(out.vertex_bitangent, *m, [&](unsigned v) {
        return FbxVec3{m->mBitangents[v].x, m->mBitangents[v].y, m->mBitangents[v].z};
      });
    }
    if (out.vertex_color.exists)
      append_attribute(out.vertex_color, *m, [&](unsigned v) {
        const aiColor4D& c = m->mColors[0][v];
        return FbxVec4{c.r, c.g, c.b, c.a};
      });
    for (unsigned k = 0; k < channels; ++k)
      append_attribute(out.uv_sets[k].vertex_uv, *m, [&](unsigned v) {
        return FbxVec2{m->mTextureCoords[k][v].x, m->mTextureCoords[k][v].y};
      });
    vertex_offset += m->mNumVertices;
  }

  for (auto* a : {&out.vertex_normal, &out.vertex_tangent, &out.vertex_bitangent})
    if (a->exists) a->indices = corner_vertex;
  if (out.vertex_color.exists) out.vertex_color.indices = corner_vertex;
  for (FbxUvSet& set : out.uv_sets) {
    set.vertex_uv.exists = true;
    set.vertex_uv.indices = corner_vertex;
  }
  if (channels > 0) {
    out.vertex_uv = out.uv_sets.front().vertex_uv;
    // Tangents belong to the first channel.
    out.uv_sets.front().vertex_tangent = out.vertex_tangent;
    out.uv_sets.front().vertex_bitangent = out.vertex_bitangent;
  }
  return out;
}

// ---- Nodes ----------------------------------------------------------------------

void walk_nodes(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, FbxScene& out,
                std::map<std::vector<unsigned>, std::size_t>& mesh_of_parts) {
  const aiMatrix4x4 world = parent * node.mTransformation;
  FbxNode n;
  n.name = to_string(node.mName);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) n.geometry_to_world[c * 4 + r] = world[r][c];
  std::vector<unsigned> parts;
  for (unsigned i = 0; i < node.mNumMeshes; ++i)
    if (node.mMeshes[i] < scene.mNumMeshes) parts.push_back(node.mMeshes[i]);
  if (!parts.empty()) {
    auto it = mesh_of_parts.find(parts);
    std::vector<std::size_t> slots;
    if (it == mesh_of_parts.end()) {
      it = mesh_of_parts.emplace(parts, out.meshes.size()).first;
      out.meshes.push_back(join_parts(scene, parts, slots));
    } else {
      for (unsigned p : parts) {
        const std::size_t m = scene.mMeshes[p]->mMaterialIndex;
        if (std::find(slots.begin(), slots.end(), m) == slots.end()) slots.push_back(m);
      }
    }
    n.mesh = it->second;
    n.materials = std::move(slots);
  }
  out.nodes.push_back(std::move(n));
  for (unsigned i = 0; i < node.mNumChildren; ++i) walk_nodes(scene, *node.mChildren[i], world, out, mesh_of_parts);
}

}  // namespace

struct FbxParse::Held {
  Assimp::Importer importer;
  const aiScene* scene = nullptr;
  bool mesh_only = false;
};

FbxParse::FbxParse(std::unique_ptr<Held> held) : held_(std::move(held)) {}
FbxParse::FbxParse(FbxParse&&) noexcept = default;
FbxParse& FbxParse::operator=(FbxParse&&) noexcept = default;
FbxParse::~FbxParse() = default;

std::expected<FbxParse, std::string> FbxParse::create(std::span<const std::uint8_t> bytes, bool mesh_only) {
  if (bytes.empty()) return std::unexpected(std::string("the file is empty"));
  if (!looks_like_fbx(bytes)) return std::unexpected(std::string("not an FBX file"));
  auto held = std::make_unique<Held>();
  held->mesh_only = mesh_only;
  Assimp::Importer& importer = held->importer;
  importer.SetIOHandler(new NoFileSystem);  // owned by the importer
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_WEIGHTS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_TEXTURES, !mesh_only);
  // Normals are generated for meshes that have none; the data is checked for
  // broken indices before anything reads it.
  held->scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(),
                                            aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure, "fbx");
  if (!held->scene) return std::unexpected(std::string(importer.GetErrorString()));
  return FbxParse(std::move(held));
}

FbxScene FbxParse::convert() const {
  const aiScene& scene = *held_->scene;
  FbxScene out;
  MaterialReader(scene, out, held_->mesh_only).read_all();
  std::map<std::vector<unsigned>, std::size_t> mesh_of_parts;
  if (scene.mRootNode) walk_nodes(scene, *scene.mRootNode, aiMatrix4x4(), out, mesh_of_parts);
  return out;
}

std::expected<FbxScene, std::string> read_fbx_scene(std::span<const std::uint8_t> bytes, bool mesh_only) {
  auto parse = FbxParse::create(bytes, mesh_only);
  if (!parse) return std::unexpected(std::move(parse.error()));
  return parse->convert();
}

}  // namespace duviraza::scene::fbx
