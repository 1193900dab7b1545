#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::image {

using scene_ir::scene::IrTexture;

/// Why an image could not be loaded. Callers show the variant's name.
enum class ImageLoadError : std::uint8_t {
  UnsupportedFormat = 0,  // the image kind is not supported
  FormatCorrupt = 1,      // the image could not be read or decoded
};

/// "UnsupportedFormat" or "FormatCorrupt".
std::string_view image_load_error_name(ImageLoadError error);

/// A decode may hold at most this many bytes of the picture: the RGBA float
/// copy and the samples of every channel the file stores, as many of them
/// as the reader holds at once, together.
inline constexpr std::uint64_t kMaxDecodedImageBytes = 512ull * 1024 * 1024;

/// Decodes a whole image file held in memory into RGBA f32 pixels, top row
/// first. The format is recognised by the first bytes (PNG, JPEG, GIF, WebP,
/// TIFF, DDS, BMP, ICO, Radiance HDR headed "#?RADIANCE" or "#?RGBE",
/// OpenEXR, QOI, PNM/PAM, farbfeld); 8- and 16-bit samples are scaled to
/// 0..1, float samples kept, grey copied into RGB, a missing alpha set to 1;
/// channels past the fourth are read and left out. No transfer function is
/// applied. With `premultiply` every pixel becomes (r*a, g*a, b*a, a).
/// Memory at its highest: the bytes, one float copy and the samples of
/// every channel as the reader holds them (the whole picture, or for TIFF
/// and OpenEXR a band of rows). Errors: `FormatCorrupt` for an unknown
/// signature, AVIF, damaged data (data that ends before the picture does
/// among it), a file whose structure its reader cannot take safely, an
/// image whose decode would hold more than `kMaxDecodedImageBytes` of it
/// (judged from the size it declares, before any room is made for it) or
/// memory that cannot be had. Any thread; no shared state.
std::expected<IrTexture, ImageLoadError> decode_image_rgba32f(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               bool premultiply);

/// Reads the file whole and decodes it; the texture's name is the path's
/// final component (lossily UTF-8). A missing or unreadable file, and an
/// embedded one (it has no content), fail as `FormatCorrupt`, exactly like a
/// damaged one. Any thread.
std::expected<IrTexture, ImageLoadError> load_image_file(const filesys::PersistentFile& file,
                                                         bool premultiply);

/// `load_image_file` without premultiplication: for texture files of scene
/// importers and normal maps.
std::expected<IrTexture, ImageLoadError> load_texture_image(const filesys::PersistentFile& file);

}  // namespace duviraza::image
