/*
 * Turns a map kind into the fixed text it is printed as.
 */
#include "duviraza/scene/format_fbx/fbx_scene.hpp"

namespace duviraza::scene::fbx {

const char* fbx_map_name(FbxMapKind kind) {
  switch (kind) {
    case FbxMapKind::PbrBaseColor: return "pbr.base_color";
    case FbxMapKind::PbrRoughness: return "pbr.roughness";
    case FbxMapKind::PbrMetalness: return "pbr.metalness";
    case FbxMapKind::PbrNormalMap: return "pbr.normal_map";
    case FbxMapKind::PbrAmbientOcclusion: return "pbr.ambient_occlusion";
    case FbxMapKind::FbxDiffuseColor: return "fbx.diffuse_color";
    case FbxMapKind::FbxNormalMap: return "fbx.normal_map";
    case FbxMapKind::FbxBump: return "fbx.bump";
  }
  // Reached only by a value that is no enumerator, such as a cast 8; without a `default` in the
  // switch, compilers can warn about a kind left out.
  return "";
}

}  // namespace duviraza::scene::fbx
