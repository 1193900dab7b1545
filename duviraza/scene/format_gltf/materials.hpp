#pragma once

#include <expected>
#include <string>
#include <vector>

#include "duviraza/scene/format_gltf/document.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene::gltf {

using scene_ir::scene::IrMaterial;
using scene_ir::scene::IrTexture;

struct GltfMaterials {
  std::vector<IrTexture> textures;
  std::vector<IrMaterial> materials;
};

/// Decodes the images that textures use (each once, through 8 bits per
/// channel, colour apart from alpha) and builds one material per "materials" element:
/// base colour (factor stored premultiplied), metallic and roughness split
/// from the blue and green channels of the metallic-roughness texture (once
/// per texture), normal and occlusion textures. Undecodable images and bad
/// references are skipped. Errors: only those of `resolve_uri_bytes` for an
/// image "uri". Caller's thread.
std::expected<GltfMaterials, SceneIoError> convert_gltf_materials(const GltfDocument& doc,
                                                                  const filesys::PersistentFile& file);

/// A grey texture of the source's size named `name`: every pixel (c, c, c, 1)
/// with c the source's blue value (channel 2) or green value (any other).
IrTexture split_channel_texture(const IrTexture& source, int channel, std::string name);

}  // namespace duviraza::scene::gltf
