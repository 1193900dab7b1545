#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/state/asset/decode_budget.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

// Reading asset files into pixels, within the memory the library's decodes
// share (`decode_budget.hpp`). Every failure (a missing path, a file that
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
/// integer samples scaled to 0..1, float samples as stored, colour apart
/// from alpha, or with `premultiply` multiplied by it (the samples of a file
/// that holds colour multiplied by alpha, as OpenEXR does). With a `share`,
/// the decode waits for it before it makes room for the picture, and the
/// caller holds it for as long as it works on the picture; without, it
/// waits for nothing (the main thread's decodes, which never wait on the
/// library's threads).
std::optional<scene_ir::scene::IrTexture> load_rgba32f(const filesys::SharedPath& path, DecodeShare* share,
                                                       bool premultiply);

/// The whole file decoded by its content and converted to 8-bit RGBA, colour
/// apart from alpha:
/// every channel clamped to 0..1, scaled by 255 and rounded (NaN gives 0).
/// `share` as for `load_rgba32f`, taken with 4 bytes a pixel besides for
/// the 8-bit copy.
std::optional<Rgba8Image> load_rgba8(const filesys::SharedPath& path, DecodeShare* share);

/// The 8-bit conversion of `load_rgba8` for one channel value.
std::uint8_t channel_to_u8(float value);

}  // namespace core::state::asset
