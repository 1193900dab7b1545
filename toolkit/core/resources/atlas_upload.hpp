#pragma once

#include <cstdint>
#include <span>
#include <vector>

// How a rectangle of a coverage atlas travels to its GPU texture: its rows
// copied into a staging image whose row pitch meets the buffer-to-texture
// copy alignment. Every atlas (the text atlas and the icon atlases) is
// uploaded through this one copy. Pure; any thread.
namespace toolkit::core::resources {

/// A texel rectangle of an atlas image.
struct AtlasRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const AtlasRect&, const AtlasRect&) = default;
};

/// A single-channel atlas image borrowed for one call: width × height bytes, rows
/// top to bottom without padding.
struct AtlasImageView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> texels;
};

/// A rectangle's pixels laid out for a buffer-to-texture copy: rows padded to the
/// 256-byte copy alignment.
struct AtlasUpload {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  std::uint32_t bytes_per_row = 0;
  std::vector<std::uint8_t> bytes;  ///< bytes_per_row × height, zero past each row's width
};

/// The padded copy of `rect` of `image`: bytes per row is the rectangle's width
/// rounded up to a multiple of 256 (24 × 24 texels: 256-byte rows, 6,144 bytes).
/// An empty rectangle ends the program with "atlas upload rectangle is nonempty",
/// one reaching past the image (or past its texels) with "atlas upload rectangle
/// lies inside the atlas".
AtlasUpload stage_atlas_rect(const AtlasImageView& image, const AtlasRect& rect);

}  // namespace toolkit::core::resources
