#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/load_error.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::image {

using scene_ir::scene::IrTexture;

/// Decodes a whole image file held in memory into RGBA f32 pixels, top row
/// first. The format is recognised by the first bytes (PNG, JPEG, GIF, WebP,
/// TIFF and BigTIFF, DDS, BMP, ICO, Radiance HDR headed "#?RADIANCE" or
/// "#?RGBE", OpenEXR, QOI, PNM/PAM, farbfeld); 8- and 16-bit samples are
/// scaled to 0..1, float samples kept but made finite (NaN 0, an infinity
/// the largest finite value of its sign of its stored type: 65504 for half,
/// FLT_MAX for float), grey copied into RGB, a missing alpha set to 1;
/// channels past the fourth are read and left out. No transfer
/// function is applied. Colour comes apart from alpha for every kind: where
/// a file holds it multiplied by alpha (OpenEXR with an alpha, a TIFF whose
/// extra sample is an associated alpha, DDS's DXT2 and DXT4) it is divided
/// by it, in floats (colour above its alpha, OpenEXR's light, stays above
/// 1); where alpha is 0, or so small that the quotient is not finite, the
/// colour stays as the file stores it (finite samples never decode to
/// infinite colour). With `premultiply` every pixel becomes
/// (r*a, g*a, b*a, a), a product past FLT_MAX held to it; RGB or grey
/// colour an OpenEXR or a TIFF holds multiplied by alpha is then handed back
/// as the file holds it, bit for bit (a transparent pixel's light kept).
/// TIFF CIE L*a*b* is converted to sRGB-encoded colours from the file's
/// white point. Memory at its highest: the bytes, one float copy and the
/// samples of every channel as the reader holds them (the whole picture, or
/// for TIFF, OpenEXR, Radiance HDR and PNGs not interlaced a band of rows and the reader's
/// buffers); work and memory stay in proportion to the bytes a file holds,
/// not to the picture it declares. Errors: `FormatCorrupt` for an unknown
/// signature, AVIF, damaged data (data that ends before the picture does
/// among it, or a header declaring more data than the file could hold), a
/// file whose structure its reader cannot take safely, an image whose
/// decode would hold more than `kMaxDecodedImageBytes` of samples or whose
/// float copy would pass `kMaxFloatCopyBytes` (judged from the size it
/// declares, before any room is made for it) or memory that cannot be had.
/// Any thread; no shared state.
std::expected<IrTexture, ImageLoadError> decode_image_rgba32f(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               bool premultiply);

/// `decode_image_rgba32f`, asking `gate` before any room is made for the
/// picture; a refusal of the gate is `FormatCorrupt`.
std::expected<IrTexture, ImageLoadError> decode_image_rgba32f(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               bool premultiply, DecodeGate& gate);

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
