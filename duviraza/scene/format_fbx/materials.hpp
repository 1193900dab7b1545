#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene::fbx {

/// The working maps of one FBX import, keyed by object index (identity).
struct FbxWorkingMaps {
  std::unordered_map<std::size_t, std::uint64_t> resolved_textures;  // texture -> scene texture
  std::unordered_map<std::size_t, std::uint64_t> loaded_textures;    // texture whose bytes gave the image
  std::unordered_map<std::size_t, std::uint64_t> material_indices;   // material -> scene material
};

/// The last non-empty piece of a path text split at "/" and "\", after
/// trimming white space and then double quotes at both ends; none when there
/// is no such piece. Pure.
std::optional<std::string> path_text_file_name(std::string_view text);

/// A texture's display name: the file name of its relative, plain or
/// absolute file name (first that has one), else its element name, else
/// "texture". Pure.
std::string fbx_texture_name(const FbxTexture& texture);

/// The relative file texts to try for a texture's image, in order, without
/// duplicates: each stored name as written, with forward slashes, without a
/// drive prefix, as first folder plus file name, and the bare file name. Pure.
std::vector<std::string> external_candidates(const FbxTexture& texture);

/// Decodes embedded image bytes (format from the content) to 8-bit RGBA and
/// returns them as floats v * (1/255 as f32), unpremultiplied, named `name`.
/// Errors: the codec's diagnostic text. Any thread.
std::expected<scene_ir::scene::IrTexture, std::string> decode_embedded_texture(std::span<const std::uint8_t> bytes,
                                                                              std::string_view name);

/// Finds and decodes an image for the texture of every usable material map
/// (embedded bytes, then the video's bytes, then files named relative to the
/// FBX file's folder or one folder above it, or by absolute paths; only
/// regular files are opened) and appends them to `textures`, filling
/// `resolved_textures` and `loaded_textures`. Problems are logged and leave
/// the texture unresolved; never fails. Caller's thread.
void resolve_fbx_textures(const FbxScene& scene, const filesys::PersistentFile& file,
                          std::vector<scene_ir::scene::IrTexture>& textures, FbxWorkingMaps& maps);

/// Appends one `IrMaterial` per material of `scene`, in order, using the
/// resolved textures, and fills `material_indices`. Roughness and metalness
/// are clamped to 0..1 (not a number: 1 and 0). Logs one line per
/// material; never fails. Caller's thread.
void convert_fbx_materials(const FbxScene& scene, std::vector<scene_ir::scene::IrMaterial>& materials,
                           FbxWorkingMaps& maps);

}  // namespace duviraza::scene::fbx
