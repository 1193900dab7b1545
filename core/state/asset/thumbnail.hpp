#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"
#include "support/channel.hpp"

// Making thumbnails: the 64 x 64 picture of an asset file and the body of the
// thumbnail service thread that makes them on request.
namespace core::state::asset {

/// Thumbnails are this many pixels wide and high.
inline constexpr std::uint32_t kThumbnailSize = 64;
/// 64 rows of 64 RGBA8 pixels.
inline constexpr std::size_t kThumbnailBytes = kThumbnailSize * kThumbnailSize * 4;

/// A thumbnail asked of the service thread.
struct ThumbnailRequest {
  filesys::SharedPath path;  ///< the file's full path
  std::uint64_t id = 0;      ///< its asset id
};

/// A finished thumbnail: `kThumbnailBytes` of RGBA8, rows from the top,
/// straight alpha; pixels outside the fitted image are (0, 0, 0, 0).
struct ThumbnailResult {
  std::vector<std::uint8_t> pixels;
  std::uint64_t id = 0;
};

/// Where an image of `width` x `height` goes in the thumbnail: scaled by
/// min(64 / w, 64 / h) to `width` x `height` (each rounded to nearest,
/// halves away from zero, at least 1), with its top-left corner at
/// (`left`, `top`) = floor((64 - size) / 2).
struct ThumbnailFit {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t left = 0;
  std::uint32_t top = 0;

  friend bool operator==(const ThumbnailFit&, const ThumbnailFit&) = default;
};

/// The fit of a source of `width` x `height` (both at least 1). Pure.
ThumbnailFit fit_thumbnail(std::uint32_t width, std::uint32_t height);

/// The thumbnail of a decoded image (at least 1 x 1): resampled to its fit
/// with an area-averaging (box) filter, converted to 8 bits (clamped to
/// 0..1, so values at or above 1 become 255) and centred in a transparent
/// 64 x 64 picture. Pure; any thread. Throws `std::bad_alloc` only.
std::vector<std::uint8_t> make_thumbnail(const scene_ir::scene::IrTexture& image);

/// The thumbnail of a file, decoded by its content; nothing when the file
/// cannot be read, is empty or does not decode. Any thread.
std::optional<std::vector<std::uint8_t>> make_file_thumbnail(const filesys::SharedPath& path);

/// The body of the thumbnail service thread: answers each request in arrival
/// order with a `ThumbnailResult`, or with nothing when the file gives no
/// thumbnail; a result the main thread no longer takes is dropped. Returns
/// when every request sender is gone. Owns both channel ends.
void run_thumbnail_service(support::Receiver<ThumbnailRequest> requests,
                           support::Sender<ThumbnailResult> results);

}  // namespace core::state::asset
