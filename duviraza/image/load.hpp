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

/// A decode may hold at most this many bytes of the picture's samples at
/// once: those of every channel the file stores, as many of them as the
/// reader holds at once (the band of rows it is given and the codec
/// library's own buffers).
inline constexpr std::uint64_t kMaxDecodedImageBytes = 512ull * 1024 * 1024;

/// The RGBA float copy a decode hands back may take at most this many bytes
/// (16 a pixel: an 8192 x 8192 picture takes 1 GiB). Bounded apart from the
/// samples, so that a small file declaring a huge grey picture, whose float
/// copy would be sixteen times its samples, is refused all the same.
inline constexpr std::uint64_t kMaxFloatCopyBytes = 2048ull * 1024 * 1024;

/// What a decode will hold at its highest, as it judges it from the sizes
/// the file declares before it makes room for the picture.
struct DecodeFootprint {
  std::uint64_t pixels = 0;        ///< of the picture; its float copy takes 16 bytes each
  std::uint64_t sample_bytes = 0;  ///< the samples and the reader's buffers held at once
  std::uint64_t input_bytes = 0;   ///< the file's bytes, held by the caller throughout
  /// Everything together (saturating).
  std::uint64_t bytes() const;
  bool operator==(const DecodeFootprint&) const = default;
};

/// Asked by a decode whether it may go on, once it knows its footprint and
/// before it makes room for the picture (for the readers that build the
/// picture while they open a file, before the file is opened). A decode
/// whose footprint passes the limits above is refused without asking. A
/// decode may ask again, with a larger footprint, when the opened file holds
/// more than its header said. Callers whose decodes run side by side share
/// their memory through it; the gate may wait.
class DecodeGate {
 public:
  /// False refuses the decode (as `FormatCorrupt`).
  virtual bool admit(const DecodeFootprint& footprint) = 0;

 protected:
  DecodeGate() = default;
  DecodeGate(const DecodeGate&) = default;
  DecodeGate& operator=(const DecodeGate&) = default;
  ~DecodeGate() = default;
};

/// Decodes a whole image file held in memory into RGBA f32 pixels, top row
/// first. The format is recognised by the first bytes (PNG, JPEG, GIF, WebP,
/// TIFF and BigTIFF, DDS, BMP, ICO, Radiance HDR headed "#?RADIANCE" or
/// "#?RGBE", OpenEXR, QOI, PNM/PAM, farbfeld); 8- and 16-bit samples are
/// scaled to 0..1, float samples kept, grey copied into RGB, a missing alpha
/// set to 1; channels past the fourth are read and left out. No transfer
/// function is applied. Colour comes apart from alpha for every kind: where
/// a file holds it multiplied by alpha (OpenEXR with an alpha, a TIFF whose
/// extra sample is an associated alpha, DDS's DXT2 and DXT4) it is divided
/// by it, in floats (colour above its alpha, OpenEXR's light, stays above
/// 1), colour 0 where alpha is 0. With `premultiply` every pixel becomes
/// (r*a, g*a, b*a, a); RGB or grey colour an OpenEXR or a TIFF holds
/// multiplied by alpha is then handed back as the file holds it, bit for
/// bit (a transparent pixel's light kept).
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
