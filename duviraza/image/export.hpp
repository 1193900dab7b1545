#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::image {

using scene_ir::scene::IrTexture;

/// The file format of an exported texture. Stored in documents by number.
enum class ImageFormat : std::uint8_t { Png = 0, Jpg = 1, Tiff = 2, Exr = 3 };

/// The file name extension of a format: "png", "jpg", "tiff", "exr".
const char* image_format_extension(ImageFormat format);

/// Why an export failed: an I/O-style kind and the codec's, the OpenEXR
/// writer's or the file system's message.
struct ImageExportError {
  enum class Kind : std::uint8_t { InvalidInput, Other, Io };
  Kind kind = Kind::Other;
  std::string message;
};

/// Encodes the image into the bytes of a file of the given format:
/// PNG RGBA 8-bit (16-bit with `high_precision`), JPEG RGB quality 90 without
/// chroma subsampling (alpha dropped, flag ignored), TIFF RGBA 8-bit
/// (32-bit float with `high_precision`), OpenEXR RGBA float, tiled 64x64, RLE
/// (flag ignored). Integer formats clamp to 0..1 and round half away from
/// zero; NaN becomes 0.
/// Errors: `InvalidInput` when the pixel count is not width x height or a side
/// is 0 ("EXR image dimensions do not match its pixels" for OpenEXR), or the
/// encoder's own error. Any thread.
std::expected<std::vector<std::uint8_t>, ImageExportError> encode_image(const IrTexture& image,
                                                                        ImageFormat format,
                                                                        bool high_precision);

/// Encodes, then writes the whole file in one atomic replacement (temporary
/// file in the same folder renamed over the target), so a failed export never
/// leaves a damaged file in place of a good one. Nothing is written before
/// encoding has succeeded.
/// Errors: those of `encode_image`; `Other` with "Cannot write to
/// non-filesystem PersistentFile" for an embedded file; `Io` with the
/// system's message. Any thread; returns when the file is complete.
std::expected<void, ImageExportError> export_image(const IrTexture& image,
                                                   const filesys::PersistentFile& file,
                                                   ImageFormat format, bool high_precision);

/// Quantises one channel value: clamp to 0..1, scale by `max` (255 or 65535),
/// round half away from zero; NaN gives 0.
std::uint16_t quantize_channel(float value, std::uint32_t max);

}  // namespace duviraza::image
