#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

// Reading asset files into pixels. Every failure (a missing path, a file that
// cannot be read, an empty file, data that does not decode, an image over the
// decoder's 512 MiB limit, memory that cannot be had) gives nothing and says
// nothing: the asset library shows such files without picture. Any thread.
namespace core::state::asset {

/// An image of 8-bit RGBA pixels with straight alpha, rows from the top.
struct Rgba8Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  ///< 4 x width x height bytes
};

/// The whole file decoded by its content (never by its name) into RGBA f32,
/// integer samples scaled to 0..1, float samples as stored.
std::optional<scene_ir::scene::IrTexture> load_rgba32f(const filesys::SharedPath& path);

/// The whole file decoded by its content and converted to 8-bit RGBA:
/// every channel clamped to 0..1, scaled by 255 and rounded (NaN gives 0).
std::optional<Rgba8Image> load_rgba8(const filesys::SharedPath& path);

/// The 8-bit conversion of `load_rgba8` for one channel value.
std::uint8_t channel_to_u8(float value);

}  // namespace core::state::asset
