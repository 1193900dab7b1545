#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the FBX importer reads of a parsed FBX file, independent of the
// parser that filled it. Objects refer to each other by index into the
// lists of `FbxScene`; an index is also an object's identity (two maps whose
// `texture` is the same index share one texture object). Plain values; they
// move between threads with their owner.
namespace duviraza::scene::fbx {

/// A video (media) object: the file a texture shows and its embedded bytes.
struct FbxVideo {
  std::string relative_filename;
  std::string filename;
  std::vector<std::uint8_t> content;  // empty when not embedded

  friend bool operator==(const FbxVideo&, const FbxVideo&) = default;
};

/// A texture object.
struct FbxTexture {
  std::string name;  // element name
  std::string relative_filename;
  std::string filename;
  std::string absolute_filename;
  std::vector<std::uint8_t> content;         // embedded bytes, may be empty
  std::optional<std::size_t> video;          // index into `FbxScene::videos`
  std::vector<std::size_t> file_textures;    // indices into `FbxScene::textures`
  std::string uv_set;                        // UV set name; empty for the default set
  bool has_uv_transform = false;

  friend bool operator==(const FbxTexture&, const FbxTexture&) = default;
};

/// One map of a material: an optional texture, its switches and its value.
struct FbxMaterialMap {
  std::optional<std::size_t> texture;  // index into `FbxScene::textures`
  bool texture_enabled = false;
  bool feature_disabled = false;
  bool has_value = false;
  std::array<double, 3> value_vec3{};
  double value_real = 0;

  /// Enabled, not disabled and carrying a texture.
  bool is_usable() const { return texture_enabled && !feature_disabled && texture.has_value(); }

  friend bool operator==(const FbxMaterialMap&, const FbxMaterialMap&) = default;
};

/// The material maps the importer looks at, in the order it looks at them.
enum class FbxMapKind : std::uint8_t {
  PbrBaseColor,
  PbrRoughness,
  PbrMetalness,
  PbrNormalMap,
  PbrAmbientOcclusion,
  FbxDiffuseColor,
  FbxNormalMap,
  FbxBump,
};
inline constexpr std::size_t kFbxMapCount = 8;

/// The printed name of a map kind ("pbr.base_color", ..., "fbx.bump").
const char* fbx_map_name(FbxMapKind kind);

struct FbxMaterial {
  std::string name;            // element name, may be empty
  std::uint32_t typed_id = 0;  // its number among the scene's materials
  std::array<FbxMaterialMap, kFbxMapCount> maps;  // indexed by `FbxMapKind`

  const FbxMaterialMap& map(FbxMapKind kind) const { return maps[static_cast<std::size_t>(kind)]; }
  FbxMaterialMap& map(FbxMapKind kind) { return maps[static_cast<std::size_t>(kind)]; }

  friend bool operator==(const FbxMaterial&, const FbxMaterial&) = default;
};

/// A per-corner attribute: corner c has the value `values[indices[c]]`.
template <class T>
struct FbxAttribute {
  bool exists = false;
  std::vector<T> values;
  std::vector<std::uint32_t> indices;

  friend bool operator==(const FbxAttribute&, const FbxAttribute&) = default;
};

using FbxVec2 = std::array<double, 2>;
using FbxVec3 = std::array<double, 3>;
using FbxVec4 = std::array<double, 4>;

struct FbxUvSet {
  std::string name;
  FbxAttribute<FbxVec2> vertex_uv;
  FbxAttribute<FbxVec3> vertex_tangent;
  FbxAttribute<FbxVec3> vertex_bitangent;

  friend bool operator==(const FbxUvSet&, const FbxUvSet&) = default;
};

/// A polygon: corners `index_begin` .. `index_begin + num_indices - 1`.
struct FbxFace {
  std::uint32_t index_begin = 0;
  std::uint32_t num_indices = 0;

  friend bool operator==(const FbxFace&, const FbxFace&) = default;
};

struct FbxMesh {
  std::string name;
  std::vector<FbxFace> faces;
  std::vector<std::uint32_t> vertex_indices;  // per corner: index into `vertices`
  std::vector<FbxVec3> vertices;              // control-point positions
  std::vector<std::uint32_t> face_material;   // per face: slot into the node's materials; may be empty
  FbxAttribute<FbxVec3> vertex_normal;
  FbxAttribute<FbxVec2> vertex_uv;  // the default UV set
  FbxAttribute<FbxVec3> vertex_tangent;
  FbxAttribute<FbxVec3> vertex_bitangent;
  FbxAttribute<FbxVec4> vertex_color;  // RGBA
  std::vector<FbxUvSet> uv_sets;

  friend bool operator==(const FbxMesh&, const FbxMesh&) = default;
};

struct FbxNode {
  std::string name;
  std::optional<std::size_t> mesh;      // index into `FbxScene::meshes`
  std::vector<std::size_t> materials;   // the node's material slots: indices into `FbxScene::materials`
  /// World matrix with the node's geometry transform applied, column-major
  /// (four columns of four: X axis, Y axis, Z axis, translation).
  std::array<double, 16> geometry_to_world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  friend bool operator==(const FbxNode&, const FbxNode&) = default;
};

struct FbxScene {
  std::vector<FbxNode> nodes;  // every node, parents before children
  std::vector<FbxMesh> meshes;
  std::vector<FbxMaterial> materials;
  std::vector<FbxTexture> textures;
  std::vector<FbxVideo> videos;

  friend bool operator==(const FbxScene&, const FbxScene&) = default;
};

}  // namespace duviraza::scene::fbx
